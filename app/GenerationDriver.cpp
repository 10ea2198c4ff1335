#include "app/GenerationDriver.h"

#include <algorithm>
#include <thread>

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
#include "keymaterial/WorkerThread.h"
#include "sources/RandomFile.h"
#include "sources/WavFile.h"

namespace keymill {

namespace {

using namespace wiz;

// Message indices of the catalogue.
namespace msg {
constexpr int kLocation = 10;
constexpr int kRandomFileLabel = 35;
constexpr int kPrepareFileLabel = 37;
constexpr int kVariant1 = 6;
constexpr int kVariant2 = 7;
constexpr int kHardwareLine = 19;
constexpr int kSoundLine = 20;
constexpr int kSoundValue = 34;
constexpr int kReplaceWarning = 39;
constexpr int kSecurityQuestion = 40;
constexpr int kSelectFile = 41;
constexpr int kNotAssessed = 42;
constexpr int kWavFormat = 43;
constexpr int kWavLength = 44;
constexpr int kOvercontrolled = 45;
constexpr int kUndersteered = 46;
constexpr int kRecordingNotStarted = 47;
constexpr int kTooSmall = 48;
constexpr int kMinimumSize = 49;
constexpr int kBadDistribution = 50;
constexpr int kBadPreliminary = 51;
constexpr int kReceptionFailed = 53;
constexpr int kCancelProcess = 54;
constexpr int kCurrentBackupFailed = 58;
constexpr int kNewBackupFailed = 59;
constexpr int kSelectInterface = 60;
constexpr int kInconsistentHint = 70;
constexpr int kSystemError = 72;
constexpr int kSourceStuck = 102;
}  // namespace msg

constexpr const char* kCr = "\r";
constexpr const char* kCrLf = "\r\n";
constexpr const char* kBytes = " Bytes";

// What the scrawler shows while it runs on its worker thread. The percent is
// only stored; the dialog thread puts it on the page, because the dialog must
// never be touched from another thread. The pauses after each stage end early
// once the user has closed the window.
class ScrawlerProgress final : public ProgressDisplay {
public:
    void ShowPercent(int32_t percent) override { percent_.store(percent, std::memory_order_release); }
    void Pause(std::chrono::milliseconds duration) override {
        const auto until = std::chrono::steady_clock::now() + duration;
        while (!cancel_.load(std::memory_order_acquire)) {
            const auto now = std::chrono::steady_clock::now();
            if (now >= until) {
                break;
            }
            std::this_thread::sleep_for(std::min<std::chrono::steady_clock::duration>(
                until - now, std::chrono::milliseconds(5)));
        }
    }
    [[nodiscard]] int32_t Percent() const { return percent_.load(std::memory_order_acquire); }
    void Reset() {
        percent_.store(0, std::memory_order_release);
        cancel_.store(false, std::memory_order_release);
    }
    void Cancel() { cancel_.store(true, std::memory_order_release); }

private:
    std::atomic<int32_t> percent_{0};
    std::atomic<bool> cancel_{false};
};

// The scrawler keeps the address of its display after a run, and it lives as
// long as the program; so does this.
ScrawlerProgress& SharedScrawlerProgress() {
    static ScrawlerProgress progress;
    return progress;
}

// The scrawler's stages on a worker thread, so the dialog stays responsive.
class ScrawlerTask final : public WorkerThread {
public:
    explicit ScrawlerTask(cPADscrawler& scrawler) : scrawler_(scrawler) {}
    ~ScrawlerTask() override { Join(); }
    [[nodiscard]] Status Result() const { return result_.load(std::memory_order_acquire); }

protected:
    void Main() override { result_.store(scrawler_.Process(), std::memory_order_release); }

private:
    cPADscrawler& scrawler_;
    std::atomic<Status> result_{err::kOk};
};

// A verdict as it follows a message: "-11", or " 5" for a non-negative one.
std::string SignedNumber(Status status) {
    std::string text;
    if (status >= 0) {
        text += ' ';
    }
    text += std::to_string(status);
    return text;
}

bool IsArchiveMessage(Status result) {
    switch (result) {
        case archive::kChecksumFailed:
        case archive::kFolderFailed:
        case archive::kBackupFailed:
        case archive::kListingFailed:
        case archive::kInconsistent:
        case archive::kComparisonFailed:
        case archive::kLogFailed: return true;
        default: return false;
    }
}

}  // namespace

std::string GroupThousands(int64_t value, char separator) {
    const bool negative = value < 0;
    // Built from the unsigned magnitude so that the smallest value has one too.
    uint64_t magnitude = negative ? 0 - static_cast<uint64_t>(value) : static_cast<uint64_t>(value);
    std::string digits = std::to_string(magnitude);
    std::string out;
    const std::size_t lead = digits.size() % 3 == 0 ? 3 : digits.size() % 3;
    out.append(digits, 0, lead);
    for (std::size_t i = lead; i < digits.size(); i += 3) {
        out += separator;
        out.append(digits, i, 3);
    }
    return negative ? "-" + out : out;
}

GenerationDriver::GenerationDriver(Program& program, Dialog& dialog)
    : program_(program), dialog_(dialog) {
    state_.targetPath = program.host.padPath;
}

GenerationDriver::~GenerationDriver() { ReleasePadBuffer(); }

// --- helpers -------------------------------------------------------------------

int32_t GenerationDriver::Box(std::string_view text, uint32_t flags, std::string_view caption) {
    return dialog_.MessageBox(text, caption, flags);
}

void GenerationDriver::SetBusy(bool busy) {
    state_.busy = busy;
    dialog_.SetWaitCursor(busy);
}

std::string GenerationDriver::SystemErrorText(Status status) const {
    return Text(msg::kSystemError) + std::string(ErrorText(status));
}

std::string GenerationDriver::ArchiveMessage(Status result) const {
    // The archive operations answer with message indices; anything else (memory
    // ran out, no thread) is a system error and has no message of its own.
    return IsArchiveMessage(result) ? Text(result) : SystemErrorText(result);
}

std::string GenerationDriver::BytesText(int64_t count) const {
    const char separator = program_.catalogue.Language() == C_LANGUAGE::kGerman ? '.' : ',';
    return GroupThousands(count, separator) + kBytes;
}

void GenerationDriver::ShowPage(int32_t page) {
    keymill::ShowPage(dialog_, program_.catalogue, page, state_.source, !state_.filePath.empty());
}

void GenerationDriver::ReleasePadBuffer() {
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
                                       int32_t fileMode) {
    page = page - 1;
    dialog_.SetWaitCursor(false);
    ShowPage(gen::kPageSummary);
    ShowSummary(sizeOption, source, fileMode);
}

// --- the operations --------------------------------------------------------------

int32_t GenerationDriver::CheckReplace() {
    if (!FileExists(program_.host.padPath)) {
        return 0;
    }
    const std::string text = Text(msg::kLocation) + kCr + program_.host.hostFolder.string() + kCr +
                             kCr + Text(msg::kReplaceWarning);
    return Box(text, MB_YESNO | MB_ICONWARNING | MB_DEFBUTTON2, Text(msg::kSecurityQuestion));
}

int64_t GenerationDriver::PadSizeFor(int32_t sizeOption) const {
    if (sizeOption == kVariant1) {
        return program_.host.variant1Size;
    }
    if (sizeOption == kVariant2) {
        return program_.host.variant2Size;
    }
    return 0;
}

int32_t GenerationDriver::CheckSource(int32_t source, int32_t fileMode) {
    if (source != kSourceFile) {
        return gen::kAccepted;
    }
    if (state_.filePath.empty()) {
        Box(Text(msg::kSelectFile), MB_ICONWARNING);
        return gen::kRefused;
    }
    if (fileMode == gen::kPrepareFile) {
        return gen::kAccepted;
    }

    state_.wavFile = IsWavFileName(state_.filePath);
    ReleasePadBuffer();
    Status result = program_.padBuffer.Resize(static_cast<std::size_t>(state_.padSize));
    if (result == err::kOk) {
        result = state_.wavFile
                     ? CheckWavFile(state_.filePath, program_.padBuffer.span(), *program_.analyzer)
                     : CheckRandomFile(state_.filePath, program_.padBuffer.span(),
                                       *program_.analyzer);
    }
    if (result == err::kOk) {
        return gen::kAccepted;
    }

    // The level verdict belongs to a WAV file whose samples were rated; any
    // other file would be judged by what an earlier WAV file left behind.
    const bool levelRated = state_.wavFile && result >= cPADanalyzer::kBadMeanDeviation &&
                            result <= cPADanalyzer::kBadLevel;
    std::string text;
    if (result > 0) {
        text = Text(msg::kNotAssessed) + kCr + kCr + SystemErrorText(result);
    } else if (result == wav::kNotAccepted) {
        text = Text(msg::kWavFormat);
    } else if (result == wav::kBadLength || result == wav::kOddDataSize) {
        text = Text(msg::kWavLength);
    } else if (levelRated && program_.analyzer->LevelFlag() > 0) {
        text = Text(msg::kOvercontrolled);
    } else if (levelRated && program_.analyzer->LevelFlag() < 0) {
        text = Text(msg::kUndersteered);
    } else if (result == wav::kTooFewSamples) {
        const int64_t minimum =
            state_.wavFile ? WavMinimumFileSize(state_.padSize) : state_.padSize;
        text = Text(msg::kTooSmall) + kCr + kCr + Text(msg::kMinimumSize) + BytesText(minimum);
    } else {
        text = Text(msg::kBadDistribution);
    }
    // Refused bytes are no key material; nothing of them stays behind.
    ReleasePadBuffer();
    Box(text, MB_ICONWARNING);
    return gen::kRefused;
}

int32_t GenerationDriver::CheckInterface(int32_t source) {
    if (source == kSourceHardware && program_.generator->Port().empty()) {
        Box(Text(msg::kSelectInterface), MB_ICONWARNING);
        return gen::kRefused;
    }
    return gen::kAccepted;
}

void GenerationDriver::ShowSummary(int32_t sizeOption, int32_t source, int32_t fileMode) {
    const int64_t padSize = PadSizeFor(sizeOption);
    const int header = sizeOption == kVariant2 ? msg::kVariant2 : msg::kVariant1;
    dialog_.SetText(kHeader, Text(header) + std::to_string(padSize / 1048576) + " MB)");
    if (source == kSourceFile) {
        dialog_.SetText(kSourceLine, Text(fileMode == gen::kPrepareFile ? msg::kPrepareFileLabel
                                                                         : msg::kRandomFileLabel));
        dialog_.SetText(kSourceValue, state_.filePath.string());
    } else if (source == kSourceHardware) {
        dialog_.SetText(kSourceLine, Text(msg::kHardwareLine));
        dialog_.SetText(kSourceValue,
                        program_.generator->Port() + ", " + program_.generator->SettingsText());
    } else {
        dialog_.SetText(kSourceLine, Text(msg::kSoundLine));
        dialog_.SetText(kSourceValue, Text(msg::kSoundValue));
    }
    dialog_.SetText(kLocationLine, Text(msg::kLocation));
    dialog_.SetText(kLocationValue, program_.host.hostFolder.string());
    dialog_.SetText(kInfo1, "");
    dialog_.SetText(kInfo2, BytesText(padSize));
}

Status GenerationDriver::RunScrawlerLoop() {
    ScrawlerProgress& progress = SharedScrawlerProgress();
    ScrawlerTask task(*program_.scrawler);
    if (Status s = task.Start(); s != err::kOk) {
        return s;
    }
    int32_t shown = -1;
    auto show = [&] {
        const int32_t percent = progress.Percent();
        if (percent != shown) {
            shown = percent;
            dialog_.SetProgress(kProgress, percent);
            dialog_.SetText(kInfo1, PercentText(percent));
        }
    };
    while (!state_.fileCancel && task.Running()) {
        show();
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        Pump();
    }
    // The stages cannot be interrupted; after a cancel they run to their end
    // without their pauses, and nothing of them is used.
    task.WaitWhileRunning([this] { Pump(); });
    if (state_.fileCancel) {
        return err::kOk;
    }
    show();
    // A failed stage would otherwise leave the loop waiting for a cancel that
    // the disabled Cancel button cannot give.
    return task.Result();
}

int32_t GenerationDriver::StartGeneration(int32_t& page, int32_t sizeOption, int32_t source,
                                          int32_t fileMode) {
    std::string error;
    ReleasePadBuffer();
    qualityReport_.reset();
    const int64_t padSize = state_.padSize;
    if (Status sized = program_.padBuffer.Resize(static_cast<std::size_t>(padSize));
        sized != err::kOk) {
        error = SystemErrorText(sized);
    } else if (source == kSourceFile) {
        cPADscrawler& scrawler = *program_.scrawler;
        scrawler.SetTarget(program_.padBuffer.span());
        scrawler.PadSize(padSize);
        SharedScrawlerProgress().Reset();
        Status s = scrawler.Load(state_.filePath, false, &SharedScrawlerProgress());
        if (s == err::kOk) {
            s = RunScrawlerLoop();
        }
        if (s != err::kOk) {
            error = SystemErrorText(s);
        }
    } else if (source == kSourceHardware) {
        cCOMrecording& generator = *program_.generator;
        generator.SetTarget(program_.padBuffer.span());
        generator.SetRequestedCount(padSize);
        if (Status s = GeneratorHandshake(generator, dialog_, kSourceLine); s != err::kOk) {
            // The handshake's own verdicts have no system error text; what the
            // user can act on is that nothing came through with these settings.
            error = s > 0 ? SystemErrorText(s) : Text(msg::kReceptionFailed);
            // Closed, so that the next try opens the port with the settings of then.
            (void)generator.Close();
        } else {
            generator.SendCommand(gen::kStreamStart);
            ReceiveLoop(generator, dialog_, [this] { ShowHardwareProgress(); });
        }
    } else if (source == kSourceSound) {
        cBITrecorder& recorder = *program_.recorder;
        recorder.SetTarget(program_.padBuffer.span());
        recorder.SetRequestedCount(static_cast<int32_t>(padSize));
        if (!recorder.Start()) {
            error = Text(msg::kRecordingNotStarted);
        } else {
            recorder.RecordLoop(dialog_, [this] { ShowSoundProgress(); });
        }
    } else {
        error = SystemErrorText(err::kIllegalCall);
    }

    if (error.empty()) {
        return 0;
    }
    // The stop step will not run, so the buffer goes here.
    ReleasePadBuffer();
    page = page - 1;
    dialog_.SetWaitCursor(false);
    Box(error, MB_ICONERROR);
    ShowPage(gen::kPageSummary);
    ShowSummary(sizeOption, source, fileMode);
    return -1;
}

void GenerationDriver::StopGeneration(int32_t& page, int32_t sizeOption, int32_t source,
                                      int32_t fileMode) {
    int32_t code = 0;
    std::string error;
    bool cancelled = false;

    if (source == kSourceFile) {
        if (fileMode == gen::kPrepareFile) {
            if (Status s = program_.scrawler->Deliver(); s != err::kOk) {
                error = SystemErrorText(s);
                code = -1;
            }
            cancelled = state_.fileCancel;
        }
    } else if (source == kSourceSound) {
        cBITrecorder& recorder = *program_.recorder;
        const Status stopped = recorder.Stop();
        if (recorder.HealthFailed()) {
            error = Text(msg::kSourceStuck);
            code = -1;
        } else if (stopped != err::kOk) {
            error = SystemErrorText(stopped);
            code = -1;
        }
        cancelled = recorder.Stopped() == 1;
    } else if (source == kSourceHardware) {
        cCOMrecording& generator = *program_.generator;
        generator.SendLine(gen::kStreamStop);
        std::this_thread::sleep_for(std::chrono::milliseconds(250));
        (void)generator.Poll();
        (void)generator.Close();
        if (generator.HealthFailed()) {
            code = -1;
            error = Text(msg::kSourceStuck);
        } else if (generator.TimedOut() == 1) {
            code = -1;
            error = Text(msg::kReceptionFailed);
        }
        cancelled = generator.Stopped() == 1;
    }

    if (!cancelled) {
        const std::span<uint8_t> pad = program_.padBuffer.span();
        cPADanalyzer& analyzer = *program_.analyzer;
        if (code == 0 && pad.size() != static_cast<std::size_t>(state_.padSize)) {
            // Never assess or write a buffer that does not hold the whole PAD.
            code = -1;
            error = SystemErrorText(err::kIllegalCall);
        }
        if (code == 0 && source == kSourceSound) {
            Status s = analyzer.Analyze(pad);
            if (s == err::kOk) {
                s = analyzer.CheckPreliminary();
            }
            if (s != err::kOk) {
                error = Text(msg::kBadPreliminary) + SignedNumber(s);
                code = -1;
            } else if (Status m = program_.hash->MixingPad(pad); m != err::kOk) {
                Box(SystemErrorText(m), MB_ICONERROR, "MixingPad()");
            }
        }
        if (code == 0) {
            Status s = analyzer.Analyze(pad);
            if (s == err::kOk) {
                s = analyzer.CheckFinal();
            }
            if (s != err::kOk) {
                error = Text(msg::kBadDistribution) + SignedNumber(s);
                code = -1;
            } else {
                // Taken now: the buffer is wiped before the window could ask.
                qualityReport_ = MakeQualityReportView(ReportOf(pad), analyzer, program_.catalogue);
            }
        }
        if (code == 0) {
            // PAD and passphrase file change as one step (see PadInstallation.h).
            const PassphraseInstallation with{*program_.engine,
                                              *program_.phrFile,
                                              program_.padRecord,
                                              program_.firstPassphrase,
                                              [this](int32_t index) { return Text(index); },
                                              [this] { Pump(); }};
            code = InstallNewPad(with, state_.targetPath, program_.host.hostFolder, sizeOption, pad,
                                 error);
        }
    }

    // The key material never outlives this step, cancelled or not.
    ReleasePadBuffer();

    if (cancelled) {
        ReturnToSummary(page, sizeOption, source, fileMode);
        return;
    }
    if (code != 0) {
        page = page - 1;
        dialog_.SetWaitCursor(false);
        Box(error, MB_ICONERROR);
        ShowPage(gen::kPageSummary);
        ShowSummary(sizeOption, source, fileMode);
        return;
    }
    page = page + 1;
    dialog_.SetWaitCursor(false);
    ShowPage(gen::kPageFinished);
}

void GenerationDriver::ShowQualityReport() {
    if (state_.page == gen::kPageFinished && qualityReport_) {
        dialog_.ShowQualityReport(*qualityReport_);
    }
}

void GenerationDriver::ShowHardwareProgress() {
    cCOMrecording& generator = *program_.generator;
    dialog_.SetText(kInfo2, BytesText(generator.ReceivedCount()));
    if (generator.ProgressChanged() != 0) {
        const int32_t percent = generator.Percent();
        dialog_.SetText(kInfo1, percent < 100 ? PercentText(percent) : "");
        dialog_.SetProgress(kProgress, percent);
        generator.SetProgressChanged(0);
    }
}

void GenerationDriver::ShowSoundProgress() {
    cBITrecorder& recorder = *program_.recorder;
    dialog_.SetText(kInfo2, BytesText(recorder.ProducedCount()));
    if (recorder.ProgressChanged() != 0) {
        const int32_t percent = recorder.Percent();
        dialog_.SetText(kInfo1, percent < 100 ? PercentText(percent) : "");
        dialog_.SetProgress(kProgress, percent);
        recorder.SetProgressChanged(0);
    }
}

// --- page steps ------------------------------------------------------------------

void GenerationDriver::Next() {
    switch (state_.page) {
        case gen::kPageOptions: LeaveOptionsPage(); break;
        case gen::kPageSource: LeaveSourcePage(); break;
        case gen::kPageSummary: LeaveSummaryPage(); break;
        case gen::kPageFinished: Finish(); break;
        default: break;  // page 4: the transfer is under way
    }
}

Status GenerationDriver::BackUpPad(float minimumDuration, int32_t failureMessage) {
    Status result = BackupPadFile([this] { Pump(); }, minimumDuration, program_.host.padPath,
                                  program_.host.archiveFolder, state_.detailText);
    if (result > 0) {
        Box(Text(failureMessage) + kCrLf + kCrLf + ArchiveMessage(result) + kCrLf + kCrLf +
                state_.detailText,
            MB_ICONWARNING);
    }
    return result;
}

void GenerationDriver::LeaveOptionsPage() {
    const int32_t answer = CheckReplace();
    if (answer != 0 && answer != IDYES) {
        return;
    }
    SetBusy(true);
    Status result = CheckArchive([this] { Pump(); }, gen::kArchiveCheckMinimum,
                                 program_.host.archiveFolder, state_.detailText);
    if (result > 0) {
        if (result == archive::kInconsistent) {
            state_.detailText = program_.host.archiveFolder.string() + kCrLf + kCrLf + kCrLf +
                                Text(msg::kInconsistentHint);
        }
        SetBusy(false);
        Box(ArchiveMessage(result) + kCrLf + kCrLf + state_.detailText, MB_ICONWARNING);
        return;
    }
    result = BackUpPad(gen::kCurrentPadBackupMinimum, msg::kCurrentBackupFailed);
    SetBusy(false);
    if (result > 0) {
        return;
    }
    state_.page = gen::kPageSource;
    ShowPage(gen::kPageSource);
    state_.padSize = PadSizeFor(state_.sizeOption);
}

void GenerationDriver::LeaveSourcePage() {
    SetBusy(true);
    const int32_t accepted = CheckSource(state_.source, state_.fileMode);
    SetBusy(false);
    if (accepted != gen::kAccepted || CheckInterface(state_.source) != gen::kAccepted) {
        return;
    }
    state_.page = gen::kPageSummary;
    ShowPage(gen::kPageSummary);
    ShowSummary(state_.sizeOption, state_.source, state_.fileMode);
}

void GenerationDriver::LeaveSummaryPage() {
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
    dialog_.SetTimer(kGenerationTimer, gen::kTimerDelay);
    state_.timerArmed = true;
}

void GenerationDriver::OnGenerationTimer() {
    dialog_.KillTimer(kGenerationTimer);
    if (!state_.timerArmed) {
        return;
    }
    state_.timerArmed = false;
    state_.fileCancel = false;

    int32_t& page = state_.page;
    const int32_t sizeOption = state_.sizeOption;
    const int32_t source = state_.source;
    const int32_t fileMode = state_.fileMode;
    bool stopRan = false;
    if (source == kSourceFile && fileMode == gen::kActivateFile) {
        // The source check filled the buffer; after an earlier failed attempt
        // it has been wiped, and the file is read and assessed again.
        if (program_.padBuffer.size() == static_cast<std::size_t>(state_.padSize) ||
            CheckSource(source, fileMode) == gen::kAccepted) {
            StopGeneration(page, sizeOption, source, fileMode);
            stopRan = true;
        } else {
            ReturnToSummary(page, sizeOption, source, fileMode);
        }
    } else if (StartGeneration(page, sizeOption, source, fileMode) == 0) {
        StopGeneration(page, sizeOption, source, fileMode);
        stopRan = true;
    }
    if (stopRan) {
        state_.newPadBackupPending =
            BackUpPad(gen::kNewPadBackupMinimum, msg::kNewBackupFailed) > 0;
    }
    // A first passphrase that was not installed is not kept for later.
    program_.firstPassphrase.Clear();
    SetBusy(false);
}

void GenerationDriver::Finish() {
    // OK waits while the new PAD's backup still runs (the close box does too):
    // only its result says whether Finish must retry it.
    if (state_.busy) {
        return;
    }
    if (state_.newPadBackupPending) {
        if (BackUpPad(gen::kBackupRetryMinimum, msg::kNewBackupFailed) > 0) {
            return;
        }
        state_.newPadBackupPending = false;
    }
    dialog_.End(gen::kFinished);
}

void GenerationDriver::CancelTransfer() {
    const int32_t source = state_.source;
    // During a file preparation Cancel is disabled; a press that still arrives
    // changes nothing.
    if (source != kSourceHardware && source != kSourceSound) {
        return;
    }
    if (Box(Text(msg::kCancelProcess), MB_YESNO | MB_ICONWARNING) != IDYES) {
        return;
    }
    if (source == kSourceHardware) {
        cCOMrecording& generator = *program_.generator;
        if (generator.StopRequest() == 0 &&
            generator.ReceivedCount() >= generator.RequestedCount()) {
            return;
        }
        dialog_.Enable(kCancel, false);
        generator.SetStopRequest(1);
    } else {
        cBITrecorder& recorder = *program_.recorder;
        if (recorder.StopRequest() == 0 && recorder.ProducedCount() >= recorder.RequestedCount()) {
            return;
        }
        dialog_.Enable(kCancel, false);
        recorder.SetStopRequest(1);
    }
    dialog_.SetWaitCursor(false);
    ShowPage(gen::kPageTransfer);
    ShowSummary(state_.sizeOption, source, state_.fileMode);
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
    if (state_.source == kSourceFile) {
        state_.fileCancel = true;
        SharedScrawlerProgress().Cancel();
    } else if (state_.source == kSourceHardware) {
        program_.generator->SetStopRequest(1);
    } else if (state_.source == kSourceSound) {
        program_.recorder->SetStopRequest(1);
    }
}

}  // namespace keymill
