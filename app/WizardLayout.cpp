/*
 * Lists every control of the wizard window as a ControlSpec in creation order, each with its kind,
 * catalogue text, position and size in dialog units, visibility and whether it starts a group. All
 * pages draw on the same area, so later pages reuse the coordinates of page 1 and stay hidden
 * until their page is shown.
 */
#include "app/WizardLayout.h"

#include <string>

#include "app/Language.h"

namespace keymill {

std::vector<ControlSpec> WizardControls(const C_LANGUAGE& t, long variant1Mb, long variant2Mb) {
    using K = ControlKind;
    using namespace wiz;
    // Visibility and group start default to shown and not starting a group, so most calls give
    // only the id, kind, text and box.
    auto control = [](ControlId id, K kind, std::string text, int x, int y, int w, int h,
                   bool visible = true, bool groupStart = false) {
        return ControlSpec{id, kind, std::move(text), x, y, w, h, visible, groupStart};
    };
    // Named so that a trailing argument in the calls below reads as the visibility.
    const bool hidden = false;
    std::vector<ControlSpec> c;
    // Zero-sized and hidden: this label exists only to carry the single-instance name as its text.
    c.push_back(control(kInstanceName, K::kLabel, kMutexName, 0, 0, 0, 0, hidden));
    c.push_back(control(kHeader, K::kGroupBox, t.Text(Msg::kOptions), 10, 15, 360, 180));
    // Page 1
    c.push_back(control(kVariant1, K::kOptionButton,
                        t.Text(Msg::kVariant1) + std::to_string(variant1Mb) + " MB)", 25, 38, 275,
                        13, true, true));
    // Each variant text is the catalogue text plus the size and " MB)", so 64 gives "…64 MB)";
    // kVariant1 above starts the radio group that both belong to.
    c.push_back(control(kVariant2, K::kOptionButton,
                        t.Text(Msg::kVariant2) + std::to_string(variant2Mb) + " MB)", 25, 62, 275,
                        13));
    // Appends example file names to the location text, giving "<text>  ( PAD, vel.phr, ... )".
    c.push_back(control(kLocationCaption, K::kLabel,
                        t.Text(Msg::kLocation) + "  ( " + "PAD" + ", " + "vel.phr" + ", ... )", 25,
                        154, 328, 15));
    c.push_back(control(kLocationField, K::kReadOnlyEdit, "", 25, 167, 328, 15));
    // Page 2
    c.push_back(
        control(kSourceFile, K::kOptionButton, t.Text(Msg::kFile), 25, 38, 75, 13, hidden, true));
    c.push_back(control(kFileField, K::kReadOnlyEdit, "", 35, 55, 250, 15, hidden));
    c.push_back(control(kBrowse, K::kButton, t.Text(Msg::kBrowse), 290, 55, 64, 15, hidden));
    // Starts empty; the file-mode text is set later.
    c.push_back(control(kFileModeLabel, K::kLabel, "", 100, 70, 185, 13, hidden));
    c.push_back(
        control(kSourceSound, K::kOptionButton, t.Text(Msg::kSoundCard), 25, 95, 200, 15, hidden));
    c.push_back(control(kSoundHint, K::kLabel, t.Text(Msg::kSoundHint), 120, 96, 251, 40, hidden));
    c.push_back(
        control(kAudioDevices, K::kButton, t.Text(Msg::kAudioDevices), 35, 112, 66, 15, hidden));
    c.push_back(control(kSourceHardware, K::kOptionButton, t.Text(Msg::kHardware), 25, 150, 200, 15,
                        hidden));
    // Each serial column label has the same x position and width as its drop-down list below it at
    // y 167; the lists start empty.
    c.push_back(control(kBaudLabel, K::kLabel, t.Text(Msg::kBaud), 130, 157, 60, 10, hidden));
    c.push_back(
        control(kDataBitsLabel, K::kLabel, t.Text(Msg::kDataBits), 195, 157, 40, 10, hidden));
    c.push_back(control(kParityLabel, K::kLabel, t.Text(Msg::kParity), 240, 157, 70, 10, hidden));
    c.push_back(
        control(kStopBitsLabel, K::kLabel, t.Text(Msg::kStopBits), 315, 157, 40, 10, hidden));
    c.push_back(control(kPortList, K::kDropDownList, "", 35, 167, 66, 15, hidden));
    c.push_back(control(kBaudList, K::kDropDownList, "", 130, 167, 60, 15, hidden));
    c.push_back(control(kDataBitsList, K::kDropDownList, "", 195, 167, 40, 15, hidden));
    c.push_back(control(kParityList, K::kDropDownList, "", 240, 167, 70, 15, hidden));
    c.push_back(control(kStopBitsList, K::kDropDownList, "", 315, 167, 40, 15, hidden));
    // Pages 3 and 4
    c.push_back(control(kSourceLine, K::kLabel, "", 25, 55, 328, 15, hidden));
    // Pages 3 and 4 share this summary: a caption line with a read-only value indented 30 units
    // below it, once for the source and once for the location.
    c.push_back(control(kSourceValue, K::kReadOnlyEdit, "", 55, 70, 298, 15, hidden));
    c.push_back(
        control(kLocationLine, K::kLabel, t.Text(Msg::kLocation), 25, 100, 328, 15, hidden));
    c.push_back(control(kLocationValue, K::kReadOnlyEdit, "", 55, 115, 298, 15, hidden));
    // Page 4
    c.push_back(control(kProgress, K::kProgressBar, "", 25, 159, 330, 15, hidden));
    c.push_back(control(kInfo1, K::kLabel, "", 25, 176, 60, 15, hidden));
    // Right-aligned so that the second info line ends flush with the progress bar's right edge at
    // 355.
    c.push_back(control(kInfo2, K::kLabelRight, "", 260, 176, 95, 15, hidden));
    // Page 5
    c.push_back(control(kFinalMessage, K::kLabel, "", 25, 159, 330, 35, hidden));
    // Sits at Cancel's position and is wider, so showing both at once would stack them.
    c.push_back(control(kQualityReport, K::kButton, t.Text(Msg::kQualityReportButton), 10, 223, 90, 15, hidden));
    // Buttons
    c.push_back(control(kCancel, K::kButton, t.Text(Msg::kCancel), 10, 223, 65, 15));
    // Next ends at 370, nine units inside the 379-wide window, with Back five units to its left.
    c.push_back(control(kBack, K::kButton, t.Text(Msg::kBack), 235, 223, 65, 15));
    c.push_back(control(kNext, K::kButton, t.Text(Msg::kNext), 305, 223, 65, 15));
    return c;
}

}  // namespace keymill
