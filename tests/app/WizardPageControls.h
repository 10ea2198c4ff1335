#pragma once
// What each page of the wizard shows, for the tests that drive a real window:
// the controls they watch, and which of them each page has visible.

#include <initializer_list>
#include <set>
#include <vector>

#include "app/WizardLayout.h"

namespace keymill::test {

inline std::set<ControlId> With(std::set<ControlId> shown, std::initializer_list<ControlId> more) {
    shown.insert(more);
    return shown;
}

struct WizardPageControls {
    std::vector<ControlId> watched = {
        wiz::kVariant1,      wiz::kVariant2,      wiz::kLocationCaption, wiz::kLocationField,
        wiz::kSourceFile,    wiz::kSourceHardware, wiz::kSourceSound,   wiz::kSoundHint,
        wiz::kFileField,     wiz::kBrowse,         wiz::kPortList,      wiz::kAudioDevices,
        wiz::kFileModeLabel, wiz::kBaudList,       wiz::kDataBitsList,  wiz::kParityList,
        wiz::kStopBitsList,  wiz::kBaudLabel,      wiz::kDataBitsLabel, wiz::kParityLabel,
        wiz::kStopBitsLabel, wiz::kSourceLine,     wiz::kSourceValue,   wiz::kLocationLine,
        wiz::kLocationValue, wiz::kProgress,       wiz::kInfo1,         wiz::kInfo2,
        wiz::kFinalMessage,  wiz::kCancel,         wiz::kBack,          wiz::kNext};
    std::set<ControlId> buttons = {wiz::kCancel, wiz::kBack, wiz::kNext};
    std::set<ControlId> page1 =
        With(buttons, {wiz::kVariant1, wiz::kVariant2, wiz::kLocationCaption, wiz::kLocationField});
    std::set<ControlId> page2 =
        With(buttons, {wiz::kSourceFile, wiz::kSourceHardware, wiz::kSourceSound, wiz::kFileField,
                       wiz::kBrowse, wiz::kPortList, wiz::kAudioDevices});
    // The generator's line settings, shown beside page 2's port list.
    std::set<ControlId> serial = {wiz::kBaudList,  wiz::kDataBitsList,  wiz::kParityList,
                                  wiz::kStopBitsList, wiz::kBaudLabel, wiz::kDataBitsLabel,
                                  wiz::kParityLabel, wiz::kStopBitsLabel};
    std::set<ControlId> page3 = With(buttons, {wiz::kSourceLine, wiz::kSourceValue,
                                               wiz::kLocationLine, wiz::kLocationValue});
};

}  // namespace keymill::test
