/*
 * Runs the generation wizard one page at a time. The options page asks before replacing a PAD,
 * checks the archive and backs up the current PAD. The source page checks the chosen source, and
 * the summary page asks for a Variant 2 first passphrase and arms a timer. The timer callback
 * fills the PAD buffer: either StartGeneration runs the source's Acquisition, or the activated
 * file's buffer from the source check is reused. StopGeneration then finishes the transfer, checks
 * and installs the PAD, and the new PAD is backed up. state_ and program_.padBuffer are shared by
 * all steps, and the buffer is released after every attempt.
 */
#include "app/GenerationDriver.h"

#include <optional>

#include "app/FirstPassphraseEntry.h"
#include "app/QualityReportText.h"
#include "app/Wizard.h"
#include "app/WizardLayout.h"
#include "host/ArchiveBackup.h"
#include "host/ArchiveCheck.h"
#include "host/FileSelection.h"
#include "host/PadInstallation.h"
#include "keymaterial/ProgressDisplay.h"
#include "keymaterial/QualityReport.h"
#include "platform/Utf8Path.h"
#include "sources/RandomFile.h"
#include "sources/WavFile.h"

namespace keymill {

namespace {

using namespace wiz;

constexpr const char* kCr = "\r";
constexpr const char* kCrLf = "\r\n";
constexpr const char* kBytes = " Bytes";

// A verdict as it follows a message: "-11", or " 5" for a non-negative one.
std::string SignedNumber(Status status) {
    std::string text;
    // The space stands where a minus sign would be, so 5 becomes " 5" and -11 stays "-11".
    if (status >= 0) {
        text += ' ';
    }
    text += std::to_string(status);
    return text;
}

}  // namespace

std::string GroupThousands(int64_t value, char separator) {
    const bool negative = value < 0;
    // Built from the unsigned magnitude so that the smallest value has one too.
    uint64_t magnitude = negative ? 0 - static_cast<uint64_t>(value) : static_cast<uint64_t>(value);
    std::string digits = std::to_string(magnitude);
    std::string out;
    // The first group takes the leftover digits. "1234567" has 7 digits, so lead is 1 and the
    // result is "1,234,567". "123456" has lead 3 and gives "123,456".
    const std::size_t lead = digits.size() % 3 == 0 ? 3 : digits.size() % 3;
    out.append(digits, 0, lead);
    for (std::size_t i = lead; i < digits.size(); i += 3) {
        out += separator;
        out.append(digits, i, 3);
    }
    return negative ? "-" + out : out;
}

GenerationDriver::GenerationDriver(Program& program, Dialog& dialog)
    : program_(program),
      dialog_(dialog),
      fileSource_(program, dialog),
      generatorSource_(program, dialog),
      soundSource_(program, dialog) {
    // The PAD is written to the host's PAD path unless state_.targetPath is changed before the
    // check.
    state_.targetPath = program.host.padPath;
}

GenerationDriver::~GenerationDriver() {
    // Destruction releases the PAD buffer and clears the sources' targets, just as the end of each
    // attempt does.
    ReleasePadBuffer();
}

// --- helpers -------------------------------------------------------------------

int32_t GenerationDriver::Box(std::string_view text, uint32_t flags, std::string_view caption) {
    return dialog_.ShowMessage(text, caption, flags);
}

void GenerationDriver::SetBusy(bool busy) {
    state_.busy = busy;
    dialog_.SetWaitCursor(busy);
}

std::string GenerationDriver::SystemErrorText(Status status) const {
    return Text(Msg::kSystemError) + std::string(ErrorText(status));
}

std::string GenerationDriver::ArchiveMessage(ArchiveResult result) const {
    // A runtime error (memory ran out, no thread) has no message of its own.
    return result.IsMessage() ? program_.Text(result.Number()) : SystemErrorText(result.Number());
}

std::string GenerationDriver::BytesText(int64_t count) const {
    // German output groups with dots: 1048576 becomes "1.048.576 Bytes" instead of "1,048,576
    // Bytes".
    const char separator = program_.catalogue.Language() == C_LANGUAGE::kGerman ? '.' : ',';
    return GroupThousands(count, separator) + kBytes;
}

std::string GenerationDriver::FailureText(const AcquisitionResult& result) const {
    // A catalogue message takes precedence when both a message and a status are set.
    return result.message != Msg::kNone ? Text(result.message) : SystemErrorText(result.status);
}

std::string GenerationDriver::VerdictText(const PadCheckResult& result) const {
    std::string text;
    // targetFirst puts the target path above the verdict, separated by a blank line.
    if (result.targetFirst) {
        text = Utf8FromPath(state_.targetPath) + kCr + kCr;
    }
    if (result.message != Msg::kNone) {
        text += Text(result.message);
        if (result.numbered) {
            // A numbered message gets the verdict appended through SignedNumber, for example "…
            // -11".
            text += SignedNumber(result.status);
        }
    }
    // A system error comes after any message, separated by a blank line. It also stands alone if
    // there is no message.
    if (result.systemError) {
        if (!text.empty()) {
            text += std::string(kCr) + kCr;
        }
        text += SystemErrorText(result.status);
    }
    return text;
}

void GenerationDriver::ShowPage(int32_t page) {
    keymill::ShowPage(dialog_, program_.catalogue, page, state_.source, !state_.filePath.empty());
}

void GenerationDriver::ReleasePadBuffer() {
    // After the buffer is released, each existing source is pointed at an empty span, so none
    // keeps addressing the released memory.
    program_.padBuffer.Release();
    if (program_.generator) {
        program_.generator->SetTarget({});
    }
    if (program_.recorder) {
        program_.recorder->SetTarget({});
    }
    if (program_.scrawler) {
        program_.scrawler->SetTarget({});
    }
}

void GenerationDriver::ReturnToSummary(int32_t& page, int32_t sizeOption, int32_t source,
                                       int32_t fileMode, const std::optional<std::string>& error) {
    // The caller's page moves back one step while the summary page is shown again. Any error
    // appears before the page is rebuilt.
    page = page - 1;
    dialog_.SetWaitCursor(false);
    if (error) {
        Box(*error, MB_ICONERROR);
    }
    ShowPage(gen::kPageSummary);
    ShowSummary(sizeOption, source, fileMode);
}

Acquisition* GenerationDriver::AcquisitionFor(int32_t source) {
    switch (source) {
        case kSourceFile:
            // The path is set on every lookup because the user may change the selection on the
            // source page.
            fileSource_.SetFile(state_.filePath);
            return &fileSource_;
        case kSourceHardware:
            return &generatorSource_;
        case kSourceSound:
            return &soundSource_;
        default:
            return nullptr;
    }
}

void GenerationDriver::ShowProgress(Acquisition& acquisition) {
    const AcquisitionProgress progress = acquisition.Progress();
    // A byte count of -1 means the source does not count bytes, and the byte line is left as it
    // was.
    if (progress.bytes >= 0) {
        dialog_.SetText(kInfo2, BytesText(progress.bytes));
    }
    if (progress.percentChanged) {
        // A source with blankWhenFull clears the percent text at 100 % while the bar is drawn
        // full.
        const bool blank = progress.blankWhenFull && progress.percent >= 100;
        dialog_.SetText(kInfo1, blank ? "" : PercentText(progress.percent));
        dialog_.SetProgress(kProgress, progress.percent);
    }
}

// --- the operations --------------------------------------------------------------

int32_t GenerationDriver::CheckReplace() {
    // The return is 0 when no PAD exists, so LeaveOptionsPage continues without asking. Otherwise
    // it is the answer to the Yes/No box, whose default is No.
    if (!FileExists(program_.host.padPath)) {
        return 0;
    }
    const std::string text = Text(Msg::kLocation) + kCr + Utf8FromPath(program_.host.hostFolder) +
                             kCr + kCr + Text(Msg::kReplaceWarning);
    return dialog_.TypedBox(BoxKind::kReplaceQuestion, text, Text(Msg::kSecurityQuestion),
                            MB_YESNO | MB_ICONWARNING | MB_DEFBUTTON2);
}

int64_t GenerationDriver::PadSizeFor(int32_t sizeOption) const {
    // Any other option gives a size of 0.
    if (sizeOption == kVariant1) {
        return program_.host.variant1Size;
    }
    if (sizeOption == kVariant2) {
        return program_.host.variant2Size;
    }
    return 0;
}

int32_t GenerationDriver::CheckSource(int32_t source, int32_t fileMode) {
    // Only a file source is checked here. The hardware port is checked by CheckInterface.
    if (source != kSourceFile) {
        return gen::kAccepted;
    }
    if (state_.filePath.empty()) {
        Box(Text(Msg::kSelectFile), MB_ICONWARNING);
        return gen::kRefused;
    }
    // A file in preparation mode is only read during the transfer. A file being activated is read
    // and assessed now, filling the PAD buffer.
    if (fileMode == gen::kPrepareFile) {
        return gen::kAccepted;
    }

    state_.wavFile = IsWavFileName(state_.filePath);
    ReleasePadBuffer();
    // padSize was set when the options page was left. A resize failure skips the file checks and
    // is reported through SourceRefusalText.
    Status result = program_.padBuffer.Resize(static_cast<std::size_t>(state_.padSize));
    if (result == err::kOk) {
        result =
            state_.wavFile
                ? CheckWavFile(state_.filePath, program_.padBuffer.span(), *program_.analyzer)
                : CheckRandomFile(state_.filePath, program_.padBuffer.span(), *program_.analyzer);
    }
    if (result == err::kOk) {
        return gen::kAccepted;
    }
    // Refused bytes are no key material; nothing of them stays behind.
    ReleasePadBuffer();
    Box(SourceRefusalText(result), MB_ICONWARNING);
    return gen::kRefused;
}

std::string GenerationDriver::SourceRefusalText(Status result) const {
    // The level verdict belongs to a WAV file whose samples were rated; any
    // other file would be judged by what an earlier WAV file left behind.
    const bool levelRated = state_.wavFile && result >= cPADanalyzer::kBadMeanDeviation &&
                            result <= cPADanalyzer::kBadLevel;
    // Positive results are system errors and are checked first. Then come the WAV format and
    // length codes, then the level flag (only for a rated WAV), then too few samples, and anything
    // else is reported as a bad distribution.
    if (result > 0) {
        return Text(Msg::kNotAssessed) + kCr + kCr + SystemErrorText(result);
    }
    if (result == wav::kNotAccepted) {
        return Text(Msg::kWavFormat);
    }
    if (result == wav::kBadLength || result == wav::kOddDataSize) {
        return Text(Msg::kWavLength);
    }
    if (levelRated && program_.analyzer->LevelFlag() > 0) {
        return Text(Msg::kOvercontrolled);
    }
    if (levelRated && program_.analyzer->LevelFlag() < 0) {
        return Text(Msg::kUndersteered);
    }
    if (result == wav::kTooFewSamples) {
        // A WAV file needs WavMinimumFileSize(padSize) bytes. Any other file needs at least
        // padSize bytes.
        const int64_t minimum =
            state_.wavFile ? WavMinimumFileSize(state_.padSize) : state_.padSize;
        return Text(Msg::kTooSmall) + kCr + kCr + Text(Msg::kMinimumSize) + BytesText(minimum);
    }
    return Text(Msg::kBadDistribution);
}

int32_t GenerationDriver::CheckInterface(int32_t source) {
    // The hardware generator cannot be used until a port has been chosen.
    if (source == kSourceHardware && program_.generator->Port().empty()) {
        Box(Text(Msg::kSelectInterface), MB_ICONWARNING);
        return gen::kRefused;
    }
    return gen::kAccepted;
}

void GenerationDriver::ShowSummary(int32_t sizeOption, int32_t source, int32_t fileMode) {
    const int64_t padSize = PadSizeFor(sizeOption);
    const Msg header = sizeOption == kVariant2 ? Msg::kVariant2 : Msg::kVariant1;
    // The size is shown in whole MB, so 16777216 bytes shows as 16. The remainder of a division is
    // dropped.
    dialog_.SetText(kHeader, Text(header) + std::to_string(padSize / 1048576) + " MB)");
    if (source == kSourceFile) {
        dialog_.SetText(
            kSourceLine,
            Text(fileMode == gen::kPrepareFile ? Msg::kPrepareFile : Msg::kActivateRandomFile));
        dialog_.SetText(kSourceValue, Utf8FromPath(state_.filePath));
    } else if (source == kSourceHardware) {
        dialog_.SetText(kSourceLine, Text(Msg::kHardwareLine));
        dialog_.SetText(kSourceValue,
                        program_.generator->Port() + ", " + program_.generator->SettingsText());
    } else {
        dialog_.SetText(kSourceLine, Text(Msg::kSoundCard));
        dialog_.SetText(kSourceValue, Text(Msg::kSoundValue));
    }
    dialog_.SetText(kLocationLine, Text(Msg::kLocation));
    dialog_.SetText(kLocationValue, Utf8FromPath(program_.host.hostFolder));
    dialog_.SetText(kInfo1, "");
    dialog_.SetText(kInfo2, BytesText(padSize));
}

int32_t GenerationDriver::StartGeneration(int32_t& page, int32_t sizeOption, int32_t source,
                                          int32_t fileMode) {
    // The buffer and the quality report from any earlier attempt are dropped before a new one
    // starts.
    ReleasePadBuffer();
    qualityReport_.reset();
    Acquisition* acquisition = AcquisitionFor(source);
    AcquisitionResult started;
    // The first failure wins: the resize, then a missing source, then Begin. Run is called only if
    // Begin succeeded.
    if (Status sized = program_.padBuffer.Resize(static_cast<std::size_t>(state_.padSize));
        sized != err::kOk) {
        started.status = sized;
    } else if (acquisition == nullptr) {
        started.status = err::kIllegalCall;
    } else {
        started = acquisition->Begin(program_.padBuffer.span());
        if (!started.Failed()) {
            started = acquisition->Run([this, acquisition] { ShowProgress(*acquisition); });
        }
    }
    // A return of 0 tells OnGenerationTimer that the buffer is filled and StopGeneration should
    // follow.
    if (!started.Failed()) {
        return 0;
    }
    // The stop step will not run, so the buffer goes here.
    ReleasePadBuffer();
    // A cancelled handshake needs no word: the user asked for it.
    ReturnToSummary(page, sizeOption, source, fileMode,
                    started.cancelled ? std::nullopt : std::optional(FailureText(started)));
    return -1;
}

void GenerationDriver::StopGeneration(int32_t& page, int32_t sizeOption, int32_t source,
                                      int32_t fileMode) {
    // An activated file had no transfer: the source check filled the buffer.
    Acquisition* acquisition =
        source == kSourceFile && fileMode == gen::kActivateFile ? nullptr : AcquisitionFor(source);
    // Without an Acquisition the default result counts as neither failed nor cancelled, so the
    // check and installation go ahead.
    const AcquisitionResult ended = acquisition ? acquisition->Finish() : AcquisitionResult{};

    // A failure from Finish skips the installation below, and this text is what ReturnToSummary
    // shows.
    std::string error = ended.Failed() ? FailureText(ended) : std::string();
    bool written = false;
    if (!ended.cancelled && !ended.Failed()) {
        // PAD and passphrase file change as one step (see PadInstallation.h).
        const PassphraseInstallation with{*program_.engine,
                                          *program_.phrFile,
                                          program_.padRecord,
                                          program_.firstPassphrase,
                                          [this](int32_t index) { return program_.Text(index); },
                                          [this] { Pump(); }};
        std::string installDetail;
        const PadCheckResult checked = CheckAndWritePad(
            {.pad = program_.padBuffer.span(),
             .padSize = state_.padSize,
             .mix = source == kSourceSound,
             .target = state_.targetPath,
             .sizeOption = sizeOption,
             .write =
                 [&](std::span<const uint8_t> pad) {
                     return InstallNewPad(with, state_.targetPath, program_.host.hostFolder,
                                          sizeOption, pad, installDetail);
                 }},
            *program_.analyzer, *program_.hash);
        // A mixing failure gets its own box, but the check's other verdicts are still used.
        if (checked.mixingStatus != err::kOk) {
            Box(SystemErrorText(checked.mixingStatus), MB_ICONERROR, "MixingPad()");
        }
        if (checked.PassedFinalCheck()) {
            // Taken now: the buffer is wiped before the window could ask.
            qualityReport_ = MakeQualityReportView(ReportOf(program_.padBuffer.span()),
                                                   *program_.analyzer, program_.catalogue);
        }
        // If the PAD was not written, the error becomes the installation's own detail if it gave
        // one, else the composed verdict.
        written = checked.Written();
        if (!written) {
            // The installation composes its own detail of what failed.
            error = installDetail.empty() ? VerdictText(checked) : installDetail;
        }
    }
    // The key material never outlives this step, cancelled or not.
    ReleasePadBuffer();

    // A cancelled transfer returns to the summary with no message.
    if (ended.cancelled) {
        ReturnToSummary(page, sizeOption, source, fileMode);
        return;
    }
    if (written) {
        // Only a written PAD moves the page forward, to the finished page.
        page = page + 1;
        dialog_.SetWaitCursor(false);
        ShowPage(gen::kPageFinished);
        return;
    }
    ReturnToSummary(page, sizeOption, source, fileMode, error);
}

void GenerationDriver::ShowQualityReport() {
    // The report exists only if the last attempt passed the final check. It is offered only on the
    // finished page.
    if (state_.page == gen::kPageFinished && qualityReport_) {
        dialog_.ShowQualityReport(*qualityReport_);
    }
}

// --- page steps ------------------------------------------------------------------

void GenerationDriver::Next() {
    switch (state_.page) {
        case gen::kPageOptions:
            LeaveOptionsPage();
            break;
        case gen::kPageSource:
            LeaveSourcePage();
            break;
        case gen::kPageSummary:
            LeaveSummaryPage();
            break;
        case gen::kPageFinished:
            Finish();
            break;
        default:
            break;  // page 4: the transfer is under way
    }
}

ArchiveResult GenerationDriver::BackUpPad(float minimumDuration, Msg failureMessage) {
    // Pump is passed so the dialog keeps processing messages while the backup runs.
    const ArchiveResult result =
        BackupPadFile([this] { Pump(); }, minimumDuration, program_.host.padPath,
                      program_.host.archiveFolder, state_.detailText);
    // On failure the box shows the caller's message, the archive result and the detail text. The
    // result is still returned to the caller.
    if (result.Failed()) {
        Box(Text(failureMessage) + kCrLf + kCrLf + ArchiveMessage(result) + kCrLf + kCrLf +
                state_.detailText,
            MB_ICONWARNING);
    }
    return result;
}

void GenerationDriver::LeaveOptionsPage() {
    const int32_t answer = CheckReplace();
    // Both 0 (no existing PAD) and IDYES continue. Any other answer stays on the options page.
    if (answer != 0 && answer != IDYES) {
        return;
    }
    SetBusy(true);
    const ArchiveResult checked =
        CheckArchive([this] { Pump(); }, program_.timing.archiveCheckMinimum,
                     program_.host.archiveFolder, state_.detailText);
    if (checked.Failed()) {
        // For an inconsistent archive, the detail is replaced with the archive folder and a hint.
        if (checked == archive::kInconsistent) {
            state_.detailText = Utf8FromPath(program_.host.archiveFolder) + kCrLf + kCrLf + kCrLf +
                                Text(Msg::kInconsistentHint);
        }
        SetBusy(false);
        Box(ArchiveMessage(checked) + kCrLf + kCrLf + state_.detailText, MB_ICONWARNING);
        return;
    }
    const ArchiveResult backedUp =
        BackUpPad(program_.timing.currentPadBackupMinimum, Msg::kCurrentBackupFailed);
    SetBusy(false);
    // A failed backup keeps the user on the options page, since BackUpPad has already shown why.
    if (backedUp.Failed()) {
        return;
    }
    state_.page = gen::kPageSource;
    ShowPage(gen::kPageSource);
    // padSize is derived here from the size option. CheckSource and StartGeneration size the
    // buffer with it.
    state_.padSize = PadSizeFor(state_.sizeOption);
}

void GenerationDriver::LeaveSourcePage() {
    SetBusy(true);
    const int32_t accepted = CheckSource(state_.source, state_.fileMode);
    SetBusy(false);
    // The interface is checked only after the source was accepted, because || stops at the first
    // refusal.
    if (accepted != gen::kAccepted || CheckInterface(state_.source) != gen::kAccepted) {
        return;
    }
    state_.page = gen::kPageSummary;
    ShowPage(gen::kPageSummary);
    ShowSummary(state_.sizeOption, state_.source, state_.fileMode);
}

void GenerationDriver::LeaveSummaryPage() {
    // An armed timer means the transfer is already scheduled, so a repeated Next does nothing.
    if (state_.timerArmed) {
        return;
    }
    // The first passphrase is asked for before anything is written, so that a
    // cancelled entry leaves everything as it was.
    if (state_.sizeOption == kVariant2 &&
        !AskFirstPassphrase(dialog_, program_.catalogue, program_.phraseMinLen,
                            program_.phraseMaxLen, program_.firstPassphrase)) {
        return;
    }
    state_.page = gen::kPageTransfer;
    ShowPage(gen::kPageTransfer);
    dialog_.SetProgress(kProgress, 0);
    SetBusy(true);
    // The work starts in OnGenerationTimer, so the transfer page can be drawn before it.
    dialog_.SetTimer(kGenerationTimer, program_.timing.pageSettle);
    state_.timerArmed = true;
}

void GenerationDriver::OnGenerationTimer() {
    // The timer is killed before anything else, so it fires only once. A cleared flag means
    // CloseRequest has already gone back to the summary.
    dialog_.KillTimer(kGenerationTimer);
    if (!state_.timerArmed) {
        return;
    }
    state_.timerArmed = false;

    int32_t& page = state_.page;
    const int32_t sizeOption = state_.sizeOption;
    const int32_t source = state_.source;
    const int32_t fileMode = state_.fileMode;
    bool filled = false;
    if (source == kSourceFile && fileMode == gen::kActivateFile) {
        // The source check filled the buffer; after an earlier failed attempt
        // it has been wiped, and the file is read and assessed again.
        filled = program_.padBuffer.size() == static_cast<std::size_t>(state_.padSize) ||
                 CheckSource(source, fileMode) == gen::kAccepted;
        if (!filled) {
            ReturnToSummary(page, sizeOption, source, fileMode);
        }
    } else {
        filled = StartGeneration(page, sizeOption, source, fileMode) == 0;
    }
    if (filled) {
        StopGeneration(page, sizeOption, source, fileMode);
        // A failed backup of the new PAD is remembered, so Finish retries it before closing.
        state_.newPadBackupPending =
            BackUpPad(program_.timing.newPadBackupMinimum, Msg::kNewBackupFailed).Failed();
    }
    // A first passphrase that was not installed is not kept for later.
    program_.firstPassphrase.Clear();
    SetBusy(false);
}

void GenerationDriver::Finish() {
    // OK waits while the new PAD's backup still runs (the close box does too):
    // only its result says whether Finish must retry it.
    if (state_.busy) {
        // While the step is still busy, OK is ignored.
        return;
    }
    if (state_.newPadBackupPending) {
        // If the retry also fails, the dialog stays open and OK can try again.
        if (BackUpPad(program_.timing.backupRetryMinimum, Msg::kNewBackupFailed).Failed()) {
            return;
        }
        state_.newPadBackupPending = false;
    }
    // The dialog closes only once no backup of the new PAD is outstanding.
    dialog_.End(gen::kFinished);
}

void GenerationDriver::CancelTransfer() {
    Acquisition* acquisition = AcquisitionFor(state_.source);
    // During a file preparation Cancel is disabled; a press that still arrives
    // changes nothing.
    if (acquisition == nullptr || !acquisition->Cancellable()) {
        return;
    }
    if (Box(Text(Msg::kCancelProcess), MB_YESNO | MB_ICONWARNING) != IDYES) {
        return;
    }
    // A transfer that completed while the question was open is left alone.
    if (acquisition->Complete()) {
        return;
    }
    // Cancel is disabled so the stop is requested only once. The summary is drawn over the
    // transfer page at once, while Run ends at its next pass.
    dialog_.Enable(kCancel, false);
    acquisition->RequestStop();
    dialog_.SetWaitCursor(false);
    ShowPage(gen::kPageTransfer);
    ShowSummary(state_.sizeOption, state_.source, state_.fileMode);
}

void GenerationDriver::CloseRequest() {
    if (state_.timerArmed) {
        // The generation has not begun yet: nothing to stop, just go back.
        dialog_.KillTimer(kGenerationTimer);
        state_.timerArmed = false;
        SetBusy(false);
        ReturnToSummary(state_.page, state_.sizeOption, state_.source, state_.fileMode);
        program_.firstPassphrase.Clear();
        return;
    }
    if (Acquisition* acquisition = AcquisitionFor(state_.source); acquisition != nullptr) {
        // For a file preparation, Run ends after the request without a failure, and Finish reports
        // the transfer as cancelled.
        acquisition->RequestStop();
    }
}

}  // namespace keymill
