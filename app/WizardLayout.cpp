#include "app/WizardLayout.h"

#include <string>

#include "app/Language.h"

namespace keymill {

std::vector<ControlSpec> WizardControls(const C_LANGUAGE& t, long variant1Mb, long variant2Mb) {
    using K = ControlKind;
    using namespace wiz;
    auto spec = [](ControlId id, K kind, std::string text, int x, int y, int w, int h,
                   bool visible = true, bool groupStart = false) {
        return ControlSpec{id, kind, std::move(text), x, y, w, h, visible, groupStart};
    };
    const bool hidden = false;
    std::vector<ControlSpec> c;
    c.push_back(spec(kInstanceName, K::kLabel, kMutexName, 0, 0, 0, 0, hidden));
    c.push_back(spec(kHeader, K::kGroupBox, t.Text(4), 10, 15, 360, 180));
    // Page 1
    c.push_back(spec(kVariant1, K::kOptionButton, t.Text(6) + std::to_string(variant1Mb) + " MB)",
                     25, 38, 275, 13, true, true));
    c.push_back(spec(kVariant2, K::kOptionButton, t.Text(7) + std::to_string(variant2Mb) + " MB)",
                     25, 62, 275, 13));
    c.push_back(spec(kLocationCaption, K::kLabel,
                     t.Text(10) + "  ( " + "PAD" + ", " + "vel.phr" + ", ... )", 25, 154, 328, 15));
    c.push_back(spec(kLocationField, K::kReadOnlyEdit, "", 25, 167, 328, 15));
    // Page 2
    c.push_back(spec(kSourceFile, K::kOptionButton, t.Text(11), 25, 38, 75, 13, hidden, true));
    c.push_back(spec(kFileField, K::kReadOnlyEdit, "", 35, 55, 250, 15, hidden));
    c.push_back(spec(kBrowse, K::kButton, t.Text(17), 290, 55, 64, 15, hidden));
    c.push_back(spec(kFileModeLabel, K::kLabel, "", 100, 70, 185, 13, hidden));
    c.push_back(spec(kSourceSound, K::kOptionButton, t.Text(20), 25, 95, 200, 15, hidden));
    c.push_back(spec(kSoundHint, K::kLabel, t.Text(33), 120, 96, 251, 40, hidden));
    c.push_back(spec(kAudioDevices, K::kButton, t.Text(21), 35, 112, 66, 15, hidden));
    c.push_back(spec(kSourceHardware, K::kOptionButton, t.Text(18), 25, 150, 200, 15, hidden));
    c.push_back(spec(kBaudLabel, K::kLabel, t.Text(27), 130, 157, 60, 10, hidden));
    c.push_back(spec(kDataBitsLabel, K::kLabel, t.Text(28), 195, 157, 40, 10, hidden));
    c.push_back(spec(kParityLabel, K::kLabel, t.Text(29), 240, 157, 70, 10, hidden));
    c.push_back(spec(kStopBitsLabel, K::kLabel, t.Text(30), 315, 157, 40, 10, hidden));
    c.push_back(spec(kPortList, K::kDropDownList, "", 35, 167, 66, 15, hidden));
    c.push_back(spec(kBaudList, K::kDropDownList, "", 130, 167, 60, 15, hidden));
    c.push_back(spec(kDataBitsList, K::kDropDownList, "", 195, 167, 40, 15, hidden));
    c.push_back(spec(kParityList, K::kDropDownList, "", 240, 167, 70, 15, hidden));
    c.push_back(spec(kStopBitsList, K::kDropDownList, "", 315, 167, 40, 15, hidden));
    // Pages 3 and 4
    c.push_back(spec(kSourceLine, K::kLabel, "", 25, 55, 328, 15, hidden));
    c.push_back(spec(kSourceValue, K::kReadOnlyEdit, "", 55, 70, 298, 15, hidden));
    c.push_back(spec(kLocationLine, K::kLabel, t.Text(10), 25, 100, 328, 15, hidden));
    c.push_back(spec(kLocationValue, K::kReadOnlyEdit, "", 55, 115, 298, 15, hidden));
    // Page 4
    c.push_back(spec(kProgress, K::kProgressBar, "", 25, 159, 330, 15, hidden));
    c.push_back(spec(kInfo1, K::kLabel, "", 25, 176, 60, 15, hidden));
    c.push_back(spec(kInfo2, K::kLabelRight, "", 260, 176, 95, 15, hidden));
    // Page 5
    c.push_back(spec(kFinalMessage, K::kLabel, "", 25, 159, 330, 35, hidden));
    // Buttons
    c.push_back(spec(kCancel, K::kButton, t.Text(23), 10, 223, 65, 15));
    c.push_back(spec(kBack, K::kButton, t.Text(24), 235, 223, 65, 15));
    c.push_back(spec(kNext, K::kButton, t.Text(25), 305, 223, 65, 15));
    return c;
}

}  // namespace keymill
