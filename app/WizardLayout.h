#pragma once
// The wizard's window: its size, its controls with their identifiers,
// positions (dialog units) and the page each belongs to.

#include <vector>

#include "platform/Dialog.h"

namespace keymill {

class C_LANGUAGE;

namespace wiz {
// Identifiers of the wizard's controls; they double as values of the wizard state.
inline constexpr ControlId kInstanceName = 1000;
inline constexpr ControlId kHeader = 1001;
inline constexpr ControlId kVariant1 = 1101;
inline constexpr ControlId kVariant2 = 1102;
inline constexpr ControlId kLocationCaption = 1105;
inline constexpr ControlId kLocationField = 1106;
inline constexpr ControlId kSourceFile = 1201;
inline constexpr ControlId kSourceHardware = 1202;
inline constexpr ControlId kSourceSound = 1203;
inline constexpr ControlId kSoundHint = 1204;
inline constexpr ControlId kFileField = 1205;
inline constexpr ControlId kBrowse = 1206;
inline constexpr ControlId kPortList = 1207;
inline constexpr ControlId kAudioDevices = 1208;
inline constexpr ControlId kCancel = 1301;
inline constexpr ControlId kBack = 1302;
inline constexpr ControlId kNext = 1303;
inline constexpr ControlId kSourceLine = 1304;
inline constexpr ControlId kProgress = 1305;
inline constexpr ControlId kInfo1 = 1306;
inline constexpr ControlId kInfo2 = 1307;
inline constexpr ControlId kSourceValue = 1308;
inline constexpr ControlId kLocationLine = 1309;
inline constexpr ControlId kLocationValue = 1310;
inline constexpr ControlId kFinalMessage = 1313;
inline constexpr ControlId kBaudList = 1314;
inline constexpr ControlId kDataBitsList = 1315;
inline constexpr ControlId kParityList = 1316;
inline constexpr ControlId kStopBitsList = 1317;
inline constexpr ControlId kBaudLabel = 1318;
inline constexpr ControlId kDataBitsLabel = 1319;
inline constexpr ControlId kParityLabel = 1320;
inline constexpr ControlId kStopBitsLabel = 1321;
inline constexpr ControlId kFileModeLabel = 1322;
// Added to page 5, where the hidden Cancel button leaves its place free.
inline constexpr ControlId kQualityReport = 1323;

inline constexpr int32_t kMenuPrepare = 3001;
inline constexpr int32_t kMenuActivate = 3002;
inline constexpr int32_t kGenerationTimer = 2001;

inline constexpr int kWidth = 379;
inline constexpr int kHeight = 247;

// The single-instance name, carried by the hidden control 1000.
inline constexpr const char* kMutexName = "mtxTessarin-Keymill_F6E48D7E-B60A-497D-AF7A-8316FDAED6C0";
}  // namespace wiz

// Every control of the wizard with its initial text in the catalogue's language;
// controls of pages 2 to 5 start hidden. `variant1Mb` and `variant2Mb` are the
// PAD sizes in whole MiB shown in the option texts.
[[nodiscard]] std::vector<ControlSpec> WizardControls(const C_LANGUAGE& catalogue, long variant1Mb,
                                                      long variant2Mb);

}  // namespace keymill
