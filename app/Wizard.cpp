/*
 * Builds and runs the key-generation wizard on the dialog. Build adds the controls and fills the
 * lists before RunModal starts, and OnInit resets the shared GenerationState that the driver
 * keeps. Button commands pass through Guarded, which sets stepGuard for as long as a step runs. A
 * second command that arrives meanwhile, for example while AudioDevices pumps the dialog, is
 * therefore dropped. ShowPage and ShowSourceControls only set the visibility, enabled state and
 * texts of controls; page order and generation are left to the driver.
 */
#include "app/Wizard.h"

#include <charconv>
#include <initializer_list>
#include <string>
#include <utility>

#include "app/WizardLayout.h"
#include "app/WizardNotices.h"
#include "host/FileSelection.h"

namespace keymill {

namespace {

using namespace wiz;

// The serial-port settings, which are shown only while the hardware source is selected.
constexpr std::initializer_list<ControlId> kSerialControls = {
    kBaudList, kDataBitsList, kParityList, kStopBitsList,
    kBaudLabel, kDataBitsLabel, kParityLabel, kStopBitsLabel};

void ShowAll(Dialog& dialog, std::initializer_list<ControlId> ids, bool visible) {
    for (ControlId id : ids) {
        dialog.Show(id, visible);
    }
}

void EnableAll(Dialog& dialog, std::initializer_list<ControlId> ids, bool enabled) {
    for (ControlId id : ids) {
        dialog.Enable(id, enabled);
    }
}

// The number a list entry starts with ("256000" -> 256000); 0 when none.
int32_t LeadingNumber(const std::string& text) {
    std::size_t start = text.find_first_not_of(' ');
    if (start == std::string::npos) {
        return 0;
    }
    int32_t value = 0;
    (void)std::from_chars(text.data() + start, text.data() + text.size(), value);
    return value;
}

}  // namespace

// Each page shows its own controls and hides those of its neighbours, so a page can be entered
// from either direction. A page number not listed changes nothing.
void ShowPage(Dialog& dialog, const C_LANGUAGE& texts, int32_t page, int32_t source,
              bool fileChosen) {
    switch (page) {
        case gen::kPageOptions:
            dialog.SetText(kHeader, texts.Text(Msg::kOptions));
            ShowAll(dialog, {kVariant1, kVariant2, kLocationCaption, kLocationField}, true);
            // The first page has nowhere to go back to.
            dialog.Enable(kBack, false);
            ShowAll(dialog,
                    {kSourceFile, kSourceHardware, kSourceSound, kSoundHint, kFileField, kBrowse,
                     kPortList, kAudioDevices, kFileModeLabel},
                    false);
            ShowAll(dialog, kSerialControls, false);
            break;
        case gen::kPageSource:
            dialog.SetText(kHeader, texts.Text(Msg::kMethod));
            dialog.Show(kSoundHint, source == kSourceSound);
            ShowAll(dialog, kSerialControls, source == kSourceHardware);
            ShowAll(dialog,
                    {kVariant1, kVariant2, kLocationCaption, kLocationField, kSourceLine,
                     kSourceValue, kLocationLine, kLocationValue, kProgress, kInfo1, kInfo2},
                    false);
            ShowAll(dialog, {kSourceFile, kSourceHardware, kSourceSound}, true);
            // The mode label names the mode of a chosen file, so it appears only when the file
            // source is selected and a file exists.
            dialog.Show(kFileModeLabel, source == kSourceFile && fileChosen);
            ShowAll(dialog, {kFileField, kBrowse, kPortList, kAudioDevices}, true);
            EnableAll(dialog, {kBack, kNext}, true);
            break;
        case gen::kPageSummary:
            ShowAll(dialog, {kSourceLine, kSourceValue, kLocationLine, kLocationValue}, true);
            ShowAll(dialog,
                    {kProgress, kInfo1, kInfo2, kSourceFile, kSourceHardware, kSourceSound,
                     kSoundHint, kFileField, kBrowse, kPortList, kAudioDevices, kFileModeLabel},
                    false);
            ShowAll(dialog, kSerialControls, false);
            EnableAll(dialog, {kCancel, kBack, kNext}, true);
            break;
        // During the transfer every navigation button is disabled, so Back and Cancel can only
        // come from the close request and the driver.
        case gen::kPageTransfer:
            ShowAll(dialog, {kProgress, kInfo1, kInfo2}, true);
            dialog.Show(kFinalMessage, false);
            EnableAll(dialog, {kBack, kNext, kCancel}, false);
            break;
        case gen::kPageFinished:
            ShowAll(dialog, {kProgress, kInfo1, kInfo2}, false);
            dialog.SetText(kFinalMessage,
                           texts.Text(Msg::kCreated) + "\r\n" + texts.Text(Msg::kKeepCopies));
            dialog.Show(kFinalMessage, true);
            // On the finished page Next becomes "OK" and Back becomes "open location";
            // Wizard::Back checks for this page first and opens the host folder instead of
            // stepping back.
            dialog.SetText(kNext, texts.Text(Msg::kOk));
            dialog.SetText(kBack, texts.Text(Msg::kOpenLocation));
            EnableAll(dialog, {kNext, kBack}, true);
            dialog.Show(kCancel, false);
            dialog.Show(kQualityReport, true);
            break;
        default: break;
    }
}

// Called when the source radio buttons change; each branch enables only the controls of the chosen
// source. A source id not listed leaves the controls as they are.
void ShowSourceControls(Dialog& dialog, int32_t source, bool fileChosen) {
    if (source == kSourceFile) {
        dialog.Show(kFileModeLabel, fileChosen);
        EnableAll(dialog, {kFileField, kBrowse}, true);
        dialog.Show(kSoundHint, false);
        EnableAll(dialog, {kPortList, kAudioDevices}, false);
        ShowAll(dialog, kSerialControls, false);
    } else if (source == kSourceHardware) {
        dialog.Enable(kPortList, true);
        ShowAll(dialog, kSerialControls, true);
        ShowAll(dialog, {kSoundHint, kFileModeLabel}, false);
        EnableAll(dialog, {kFileField, kBrowse, kAudioDevices}, false);
    } else if (source == kSourceSound) {
        dialog.Show(kSoundHint, true);
        dialog.Enable(kAudioDevices, true);
        dialog.Show(kFileModeLabel, false);
        EnableAll(dialog, {kFileField, kBrowse, kPortList}, false);
        ShowAll(dialog, kSerialControls, false);
    }
}

// Kept out of the catalogue and chosen only by German or not; any other language gets the English
// text.
std::string SoundSettingsUnavailableText(int language) {
    if (language == C_LANGUAGE::kGerman) {
        return "Die Audioeinstellungen konnten nicht ge\u00f6ffnet werden.\r"
               "Bitte \u00f6ffnen Sie die Aufnahmeeinstellungen Ihres Systems selbst.";
    }
    return "The sound settings could not be opened.\r"
           "Please open the recording settings of your system yourself.";
}

Wizard::Wizard(Program& program, Dialog& dialog)
    : program_(program), dialog_(dialog), driver_(program, dialog) {}

int32_t Wizard::Run() {
    Build();
    return dialog_.RunModal(*this);
}

// The PAD sizes are shown in whole MiB by integer division: 0x10C000 bytes gives 1 and 0x324000
// gives 3. program_.generator is dereferenced here, so StartUp must have created the objects
// first.
void Wizard::Build() {
    const HostRecord& host = program_.host;
    dialog_.SetSize(kWidth, kHeight);
    for (const ControlSpec& control :
         WizardControls(program_.catalogue, static_cast<long>(host.variant1Size / 1048576),
                        static_cast<long>(host.variant2Size / 1048576))) {
        dialog_.AddControl(control);
    }
    dialog_.SetText(kDialogWindow, gen::kCaption);
    dialog_.SetButtonRoles(kNext, kCancel);
    dialog_.UseLanguage(program_.catalogue.Language() == C_LANGUAGE::kGerman ? "de" : "en");
    SetTargetPath(dialog_, kVariant1, host.hostFolder, driver_.State().targetPath);

    FillPortList();
    cCOMrecording& generator = *program_.generator;
    generator.FillBaudList(&dialog_, kBaudList);
    generator.FillDataBitsList(&dialog_, kDataBitsList);
    generator.FillParityList(&dialog_, kParityList);
    generator.FillStopBitsList(&dialog_, kStopBitsList);

    dialog_.SetProgressRange(kProgress, 0, 100);
    dialog_.SetCheck(kSourceFile, true);
    dialog_.SetCheck(kVariant1, true);
    EnableAll(dialog_, {kBack, kAudioDevices, kPortList, kFileModeLabel}, false);
}

// The generator's port list is comma-separated; empty entries are skipped, so "COM1,,COM3," adds
// COM1 and COM3.
void Wizard::FillPortList() {
    cCOMrecording& generator = *program_.generator;
    dialog_.ClearList(kPortList);
    const std::string ports = generator.PortList();
    std::size_t start = 0;
    while (start < ports.size()) {
        std::size_t comma = ports.find(',', start);
        if (comma == std::string::npos) {
            comma = ports.size();
        }
        if (comma > start) {
            dialog_.AddListItem(kPortList, std::string_view(ports).substr(start, comma - start));
        }
        // Past the last comma, start moves beyond the string's end and the loop ends.
        start = comma + 1;
    }
    // With one port there is nothing to choose: it is taken.
    if (dialog_.ListCount(kPortList) == 1) {
        dialog_.SelectListItem(kPortList, 0);
        generator.SetPort(dialog_.ListItemText(kPortList, 0));
    }
}

// Puts the wizard on the first page with the file source, the first size option and the prepare
// mode, and with every guard and pending flag cleared.
void Wizard::OnInit() {
    GenerationState& state = driver_.State();
    state.page = gen::kPageOptions;
    state.source = kSourceFile;
    state.sizeOption = kVariant1;
    state.fileMode = gen::kPrepareFile;
    state.busy = false;
    state.wavFile = false;
    state.stepGuard = false;
    state.timerArmed = false;
    state.newPadBackupPending = false;
}

// stepGuard blocks re-entry only while the action runs; it is cleared afterwards, so the next
// press is taken again.
template <typename Action>
void Wizard::Guarded(Action&& action) {
    GenerationState& state = driver_.State();
    if (state.stepGuard) {
        return;
    }
    state.stepGuard = true;
    std::forward<Action>(action)();
    state.stepGuard = false;
}

void Wizard::OnCommand(ControlId id, Notification what) {
    GenerationState& state = driver_.State();
    cCOMrecording& generator = *program_.generator;
    // List controls also send other notifications; only a changed selection updates the generator.
    const bool selected = what == Notification::kSelectionChanged;
    switch (id) {
        case kVariant1:
        case kVariant2:
            state.sizeOption = id;
            SetTargetPath(dialog_, id, program_.host.hostFolder, state.targetPath);
            break;
        case kSourceFile:
        case kSourceHardware:
        case kSourceSound:
            state.source = id;
            ShowSourceControls(dialog_, id, FileChosen());
            break;
        case kBrowse: Browse(); break;
        case kMenuPrepare: ChooseFile(gen::kPrepareFile); break;
        case kMenuActivate: ChooseFile(gen::kActivateFile); break;
        case kPortList:
            if (selected) {
                generator.SetPort(dialog_.ListItemText(kPortList, dialog_.SelectedListItem(kPortList)));
            }
            break;
        case kBaudList:
            if (selected) {
                generator.SetBaud(
                    LeadingNumber(dialog_.ListItemText(kBaudList, dialog_.SelectedListItem(kBaudList))));
            }
            break;
        case kDataBitsList:
            if (selected) {
                generator.SetDataBits(LeadingNumber(
                    dialog_.ListItemText(kDataBitsList, dialog_.SelectedListItem(kDataBitsList))));
            }
            break;
        case kParityList:
            if (selected) {
                // The parity list index is the parity type, and index 0 turns parity off.
                generator.SetParityType(dialog_.SelectedListItem(kParityList));
                generator.SetParityEnabled(generator.ParityType() != 0 ? 1 : 0);
            }
            break;
        case kStopBitsList:
            if (selected) {
                generator.SetStopBits(dialog_.SelectedListItem(kStopBitsList));
            }
            break;
        case kAudioDevices: Guarded([this] { AudioDevices(); }); break;
        case kQualityReport: Guarded([this] { driver_.ShowQualityReport(); }); break;
        case kBack: Guarded([this] { Back(); }); break;
        case kNext: Guarded([this] { driver_.Next(); }); break;
        case kCancel: Guarded([this] { CancelPressed(); }); break;
        default: break;
    }
}

// Timers other than the generation timer are ignored.
void Wizard::OnTimer(int32_t timerId) {
    if (timerId == kGenerationTimer) {
        driver_.OnGenerationTimer();
        // The finished page is closed with Enter, whichever button had the
        // focus while the transfer ran.
        if (driver_.State().page == gen::kPageFinished) {
            dialog_.SetFocus(kNext);
        }
    }
}

// During the transfer the driver decides how closing proceeds, so the window is not ended
// directly.
void Wizard::OnCloseRequest() {
    const GenerationState& state = driver_.State();
    if (state.page == gen::kPageTransfer) {
        driver_.CloseRequest();
        return;
    }
    // While a step waits for its worker, the window stays until it is done.
    if (state.stepGuard || state.busy) {
        return;
    }
    dialog_.End(wizard::kClosed);
}

void Wizard::Browse() {
    // A default-constructed item sits between the two entries. A choice other than the two ids,
    // such as a dismissed menu, changes nothing.
    static const MenuItem kNoItem{};
    const MenuItem items[] = {
        {kMenuPrepare, program_.Text(Msg::kPrepareMultimediaFile)},
        kNoItem,
        {kMenuActivate, program_.Text(Msg::kActivateRandomFile)},
    };
    const int32_t choice = dialog_.PopupMenu(items);
    if (choice == kMenuPrepare) {
        ChooseFile(gen::kPrepareFile);
    } else if (choice == kMenuActivate) {
        ChooseFile(gen::kActivateFile);
    }
}

void Wizard::ChooseFile(int32_t fileMode) {
    const FileSelectionTexts texts{
        program_.Text(Msg::kMultimediaFiles), program_.Text(Msg::kImageFiles),
        program_.Text(Msg::kVideoFiles),      program_.Text(Msg::kAudioFiles),
        program_.Text(Msg::kAllFiles),        program_.Text(Msg::kActivateRandomFile),
        program_.Text(Msg::kPrepareFile)};
    const HostRecord& host = program_.host;
    // The picture, documents and home folders, the PAD path and the text for using the own PAD as
    // a source are handed to the file selection.
    const FileSelectionFolders folders{
        host.pictures, host.documents, host.home, host.padPath,
        OwnPadAsSourceText(program_.catalogue.Language(), host.padPath)};
    GenerationState& state = driver_.State();
    // The mode changes only with a new file: after a cancelled choice the file
    // on display keeps the mode its label names.
    if (BrowseSourceFile(dialog_, fileMode, texts, folders, state.filePath) == 1) {
        state.fileMode = fileMode;
        dialog_.Show(kFileModeLabel, state.source == kSourceFile);
    }
}

// busy makes OnCloseRequest ignore a close while the settings launch is waited for. The locked
// controls stop the page or source from changing underneath it.
void Wizard::AudioDevices() {
    GenerationState& state = driver_.State();
    state.busy = true;
    dialog_.SetWaitCursor(true);
    const std::initializer_list<ControlId> locked = {kAudioDevices, kCancel, kBack, kNext,
                                                     kSourceFile, kSourceHardware, kSourceSound};
    EnableAll(dialog_, locked, false);
    OpenSoundSettings(program_.windowsVersionIndicator);
    EnableAll(dialog_, locked, true);
    state.busy = false;
    dialog_.SetWaitCursor(false);
}

// The launcher thread runs for the set duration even after the program has started.
// WaitWhileRunning pumps the dialog so the window keeps repainting, and the launcher's destructor
// joins the thread when this method returns.
void Wizard::OpenSoundSettings(int32_t versionIndicator) {
    C_CPL_START launcher;
    launcher.SetVersionIndicator(versionIndicator);
    // When soundCommands_ holds a list, it replaces the commands chosen from the version
    // indicator.
    if (soundCommands_) {
        launcher.SetCommands(*soundCommands_);
    }
    launcher.SetDuration(soundDuration_);
    bool started = false;
    if (launcher.Start() == err::kOk) {
        launcher.WaitWhileRunning([this] { dialog_.Pump(); });
        started = launcher.ProgramStarted();
    }
    // Both a thread that could not start and a run in which no command started end in the same
    // warning.
    if (!started) {
        (void)dialog_.ShowMessage(SoundSettingsUnavailableText(program_.catalogue.Language()),
                                  gen::kCaption, MB_ICONWARNING);
    }
}

// On the finished page this button opens the host folder. On every other page it steps back one
// page, and only from the source or summary page.
void Wizard::Back() {
    GenerationState& state = driver_.State();
    if (state.page == gen::kPageFinished) {
        if (dialog_.OpenFolder(program_.host.hostFolder) != err::kOk) {
            (void)dialog_.ShowMessage(
                FolderNotOpenedText(program_.catalogue.Language(), program_.host.hostFolder),
                gen::kCaption, MB_ICONWARNING);
        }
        return;
    }
    // Page 4 has Back disabled while its transfer runs.
    if (state.page < gen::kPageSource || state.page > gen::kPageSummary) {
        return;
    }
    // Leaving the summary page frees the PAD buffer. An activated file is read again when page 2
    // is left the next time.
    if (state.page == gen::kPageSummary) {
        // An activated file is read again when page 2 is left the next time;
        // its bytes do not wait in memory meanwhile.
        program_.padBuffer.Release();
    }
    state.page -= 1;
    driver_.ShowPage(state.page);
}

// During the transfer Cancel stops the transfer and the window stays open; on any other page the
// wizard ends with kCancelled.
void Wizard::CancelPressed() {
    if (driver_.State().page == gen::kPageTransfer) {
        driver_.CancelTransfer();
        return;
    }
    dialog_.End(wizard::kCancelled);
}

// Returns whatever RunModal returns, such as wizard::kClosed or wizard::kCancelled from the End
// calls above.
int32_t RunWizard(Program& program, Dialog& dialog) {
    Wizard wizard(program, dialog);
    return wizard.Run();
}

}  // namespace keymill
