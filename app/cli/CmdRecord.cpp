/*
 * Captures sound-card noise into a secure buffer through cBITrecorder. RunRecord keeps it as a WAV
 * capture file written under a hidden temporary name and moved into place, while RunSoundAcquire
 * lets the recorder write the gathered bytes. Both use RecordUntilDone, which drives the recorder,
 * turns the cancel callback into a stop request and draws a progress bar. Both check their range
 * first, and no output is left behind after an interruption, a stuck source or a recording error.
 */
#include "app/cli/CmdRecord.h"

#include <CLI/CLI.hpp>
#include <csignal>
#include <iostream>
#include <limits>
#include <memory>
#include <random>
#include <string>
#include <system_error>

#include "app/cli/CliSupport.h"
#include "app/cli/Commands.h"
#include "app/cli/Interrupt.h"
#include "platform/File.h"
#include "platform/SecureBuffer.h"
#include "platform/SystemError.h"
#include "platform/Terminal.h"
#include "platform/Utf8Path.h"
#include "sources/BitRecorder.h"

namespace keymill::cli {

namespace {

// A hidden name beside the output, so the final rename stays on one file system.
std::filesystem::path TemporaryBeside(const std::filesystem::path& output) {
    // std::random_device gives the suffix, e.g. out.wav becomes .out.wav.<n>.recording in the same
    // folder.
    std::random_device device;
    const std::string suffix = std::to_string(device()) + ".recording";
    return output.parent_path() /
           PathFromUtf8("." + Utf8FromPath(output.filename()) + "." + suffix);
}

Status FromErrorCode(const std::error_code& ec) {
    // A cleared error_code maps to kOk; any other value becomes a system-error status.
    return ec ? StatusFromSystemError(ec.value()) : err::kOk;
}

// Puts the finished capture file in place. Without `force` an output that
// appeared meanwhile is not replaced: a hard link refuses an existing name.
Status MoveIntoPlace(const std::filesystem::path& temp, const std::filesystem::path& output,
                     bool force) {
    std::error_code ec;
    // --force replaces whatever is at the output with a plain rename.
    if (force) {
        std::filesystem::rename(temp, output, ec);
        return FromErrorCode(ec);
    }
    // A failed link leaves the temporary file in place; on success only the temporary name is
    // removed.
    std::filesystem::create_hard_link(temp, output, ec);
    if (!ec) {
        (void)RemoveFile(temp);
        return err::kOk;
    }
    if (ec == std::errc::file_exists) {
        return err::kFileExists;
    }
    // File systems without hard links.
    if (FileExists(output) || FolderExists(output)) {
        return err::kFileExists;
    }
    std::filesystem::rename(temp, output, ec);
    return FromErrorCode(ec);
}

void DrawBar(std::ostream& out, int32_t percent) {
    constexpr int kWidth = 40;
    // Integer scaling, e.g. 37 % gives 37*40/100 = 14 hashes and 26 spaces. The leading carriage
    // return redraws the same line.
    const int filled = percent * kWidth / 100;
    out << "\r[" << std::string(static_cast<std::size_t>(filled), '#')
        << std::string(static_cast<std::size_t>(kWidth - filled), ' ') << "] " << percent << "%"
        << std::flush;
}

constexpr char kInterrupted[] = "Interrupted; no file was written.";

int ReportStartFailure(std::ostream& err, Status reason) {
    err << kErrorPrefix << "The recording could not be started.\n"
        << "System error: " << ErrorText(reason) << '\n';
    return 1;
}

// The bar goes only to a person watching standard error, never into a log.
std::ostream* ProgressStream(std::ostream& err) {
    return &err == &std::cerr && IsTerminal(StandardStream::kError) ? &err : nullptr;
}

}  // namespace

// pump checks the cancel callback only until a stop is requested, then just redraws. show redraws
// only when the recorder flags a change, and clears the flag afterwards.
SoundRecording RecordUntilDone(cBITrecorder& recorder, const std::function<bool()>& cancelled,
                               std::ostream* progress) {
    auto show = [&] {
        if (progress != nullptr && recorder.ProgressChanged() != 0) {
            DrawBar(*progress, recorder.Percent());
            recorder.SetProgressChanged(0);
        }
    };
    // The bar follows every percent gathered, not a once-a-second tick: a
    // capture that runs faster than real time would sit at 0 % to its end.
    auto pump = [&] {
        if (cancelled && recorder.StopRequest() == 0 && cancelled()) {
            recorder.SetStopRequest(1);
        }
        show();
    };
    if (progress != nullptr) {
        // The bar starts at 0 % before any data arrives.
        DrawBar(*progress, 0);
    }
    // The loop receives both callbacks; one more show afterwards catches a change made at the very
    // end.
    recorder.RecordLoop(pump, show);
    show();
    if (progress != nullptr) {
        *progress << '\n' << std::flush;
    }
    SoundRecording result;
    // Stop supplies the status, Stopped separates a requested stop from completion, and
    // HealthFailed marks a stuck source.
    result.status = recorder.Stop();
    result.cancelled = recorder.Stopped() != 0;
    result.stuck = recorder.HealthFailed();
    return result;
}

// Checks the seconds and the output, sizes the buffer to whole seconds, records into a temporary
// capture file and moves it into place. Any failure after the file exists removes it.
int RunRecord(int64_t seconds, const std::filesystem::path& output, bool force, std::ostream& err,
              const std::function<bool()>& cancelled, std::ostream* progress) {
    // The range check comes first, so a bad count is reported before the output path.
    if (seconds < 1 || seconds > kMaxRecordSeconds) {
        err << kErrorPrefix << "The number of seconds must be between 1 and " << kMaxRecordSeconds
            << ".\n";
        return 1;
    }
    if (Status s = CheckOutputPath(output, force); s != err::kOk) {
        return RefuseOutputPath(err, output, s);
    }
    // Every full second of audio gives this many bytes, so the request ends the
    // recording after exactly `seconds` seconds.
    const int64_t count = seconds * cBITrecorder::kBytesPerBuffer;
    SecureBuffer bytes;
    if (Status s = bytes.Resize(static_cast<std::size_t>(count)); s != err::kOk) {
        return ReportFailure(err, s);
    }
    cBITrecorder recorder;
    recorder.SetTarget(bytes.span());
    recorder.SetRequestedCount(static_cast<int32_t>(count));
    if (!recorder.Start()) {
        return ReportStartFailure(err, recorder.StartError());
    }
    const std::filesystem::path temp = TemporaryBeside(output);
    // If the capture file cannot be created, the started recorder is stopped before the failure is
    // reported.
    if (Status s = recorder.CreateCaptureFile(temp); s != err::kOk) {
        (void)recorder.Stop();
        return ReportFileFailure(err, s, output);
    }
    const SoundRecording run = RecordUntilDone(recorder, cancelled, progress);
    // The buffer is released before the outcome is checked.
    bytes.Release();
    // Checked in this order: interruption, stuck source, recording status. The first that applies
    // decides the message.
    if (run.cancelled) {
        (void)RemoveFile(temp);
        return ReportFailure(err, err::kOk, kInterrupted);
    }
    if (run.stuck) {
        (void)RemoveFile(temp);
        return ReportFailure(err, err::kOk, kSourceStuck);
    }
    if (run.status != err::kOk) {
        (void)RemoveFile(temp);
        return ReportFailure(err, run.status);
    }
    // MoveIntoPlace leaves the temporary file behind when it fails, so it is removed here.
    if (Status s = MoveIntoPlace(temp, output, force); s != err::kOk) {
        (void)RemoveFile(temp);
        return ReportFileFailure(err, s, output);
    }
    return 0;
}

// Gathers exactly `size` bytes, at most INT32_MAX because the recorder takes an int32 count, and
// lets the recorder write them. Unlike RunRecord, the output path is checked only by the final
// write.
int RunSoundAcquire(int64_t size, const std::filesystem::path& output, bool force,
                    std::ostream& err, const std::function<bool()>& cancelled,
                    std::ostream* progress) {
    if (size < 1 || size > std::numeric_limits<int32_t>::max()) {
        err << kErrorPrefix << "The size must be between 1 and "
            << std::numeric_limits<int32_t>::max() << " bytes.\n";
        return 1;
    }
    SecureBuffer bytes;
    if (Status s = bytes.Resize(static_cast<std::size_t>(size)); s != err::kOk) {
        return ReportFailure(err, s);
    }
    cBITrecorder recorder;
    recorder.SetTarget(bytes.span());
    recorder.SetRequestedCount(static_cast<int32_t>(size));
    if (!recorder.Start()) {
        return ReportStartFailure(err, recorder.StartError());
    }
    const SoundRecording run = RecordUntilDone(recorder, cancelled, progress);
    if (run.cancelled) {
        return ReportFailure(err, err::kOk, kInterrupted);
    }
    if (run.stuck) {
        return ReportFailure(err, err::kOk, kSourceStuck);
    }
    if (run.status != err::kOk) {
        return ReportFailure(err, run.status);
    }
    if (Status s = recorder.WriteResult(output, force); s != err::kOk) {
        return ReportFileFailure(err, s, output);
    }
    // The confirmation with the byte count goes to the error stream, not to standard output.
    err << size << " bytes written to " << Utf8FromPath(output) << '\n';
    return 0;
}

// Holds Ctrl-C handling for the call. The progress bar is drawn only when err is a terminal
// standard error.
int AcquireFromSoundCard(int64_t size, const std::filesystem::path& output, bool force,
                         std::ostream& err) {
    InterruptGuard interrupts;
    return RunSoundAcquire(size, output, force, err, &Interrupted,
                           ProgressStream(err));
}

void AddRecordCommand(CLI::App& app, int& exitCode) {
    CLI::App* cmd = app.add_subcommand(
        "record", "Record sound-card noise into a WAV capture file (the first second is dropped)");
    struct Options {
        int64_t seconds = 0;
        std::string output;
        bool force = false;
    };
    auto options = std::make_shared<Options>();
    cmd->add_option("--seconds", options->seconds, "Seconds of audio to keep")->required();
    cmd->add_option("-o,--output", options->output, "Capture file to write")->required();
    cmd->add_flag("--force", options->force, "Replace an existing output file");
    // The guard lives inside the callback, so it covers only the recording.
    cmd->callback([options, &exitCode] {
        InterruptGuard interrupts;
        exitCode = RunRecord(options->seconds, PathFromUtf8(options->output), options->force,
                             std::cerr, &Interrupted, ProgressStream(std::cerr));
    });
}

}  // namespace keymill::cli
