/*
 * Runs the acquire command: RunAcquire checks the options and the output path, then either records
 * from the sound card or drives a serial hardware generator through AcquireFromGenerator. The
 * generator path checks the serial settings, sizes a SecureBuffer to the requested count and runs
 * the handshake. It then sends the start command and lets ReceiveLoop pump until the count is
 * reached, a stop is requested or the line times out. Only a transfer that received exactly the
 * requested count is written; every other outcome prints a message and returns 1.
 */
#include "app/cli/CmdAcquire.h"

#include <CLI/CLI.hpp>
#include <algorithm>
#include <atomic>
#include <csignal>
#include <iostream>
#include <memory>
#include <thread>

#include "app/cli/CliSupport.h"
#include "app/cli/CmdRecord.h"
#include "app/cli/Commands.h"
#include "app/cli/ConsoleDialog.h"
#include "app/cli/Interrupt.h"
#include "platform/File.h"
#include "platform/SecureBuffer.h"
#include "platform/Terminal.h"
#include "platform/Utf8Path.h"
#include "sources/ComRecording.h"

namespace keymill::cli {
namespace {

// The source line of the wizard's summary page, which the handshake extends
// with the device's name and firmware version.
constexpr ControlId kSourceLabel = 1304;

constexpr char kInterrupted[] =
    "The data reception is interrupted or the data reception is not possible with the connection "
    "settings.";

// Inserts a comma before every third digit counted from the right, for non-negative counts:
// 1234567 gives "1,234,567", and 999 stays "999".
std::string Grouped(int64_t n) {
    std::string digits = std::to_string(n);
    std::string out;
    int count = 0;
    for (auto it = digits.rbegin(); it != digits.rend(); ++it) {
        if (count != 0 && count % 3 == 0) {
            out.insert(out.begin(), ',');
        }
        out.insert(out.begin(), *it);
        ++count;
    }
    return out;
}

// The leading carriage return sends the cursor back to the start of the line, so each call
// overwrites the last bar. With 512 of 2048 bytes the percent is 25, and 25*30/100 = 7 of the 30
// cells are filled; a requested count of 0 shows 0% instead of dividing by zero.
void DrawProgress(std::ostream& err, int64_t received, int64_t requested) {
    constexpr int kWidth = 30;
    int percent = requested > 0 ? static_cast<int>(100 * received / requested) : 0;
    int filled = percent * kWidth / 100;
    err << "\r[" << std::string(static_cast<std::size_t>(filled), '#')
        << std::string(static_cast<std::size_t>(kWidth - filled), '-') << "] " << percent << "%  "
        << Grouped(received) << " / " << Grouped(requested) << " bytes" << std::flush;
}

// The position in the list is the generator's parity code, so none is 0 and space is 4; a non-zero
// code also switches parity on.
bool ParityIndex(const std::string& name, int32_t& index) {
    static const char* const kNames[] = {"none", "odd", "even", "mark", "space"};
    for (int32_t i = 0; i < 5; ++i) {
        if (name == kNames[i]) {
            index = i;
            return true;
        }
    }
    return false;
}

bool StopBitsCode(const std::string& text, int32_t& code) {
    if (text == "1") {
        code = 0;
    } else if (text == "1.5") {
        code = 1;
    } else if (text == "2") {
        code = 2;
    } else {
        return false;
    }
    return true;
}

// RunAcquire can be called without the command-line parser, so the serial settings are checked
// again here, and the baud rate is checked against the generator's own list.
int AcquireFromGenerator(const AcquireOptions& o, std::ostream& err) {
    cCOMrecording generator;
    generator.SetPort(o.port);
    generator.SetTiming(o.generatorTiming);
    const auto& bauds = generator.BaudValues();
    if (std::find(bauds.begin(), bauds.end(), o.baud) == bauds.end()) {
        err << kErrorPrefix << "Unsupported baud rate " << o.baud << ".\n";
        return 1;
    }
    if (o.dataBits < 4 || o.dataBits > 8) {
        err << kErrorPrefix << "Data bits must be 4 to 8.\n";
        return 1;
    }
    int32_t parity = 0;
    int32_t stopBits = 0;
    if (!ParityIndex(o.parity, parity)) {
        err << kErrorPrefix << "Parity must be none, odd, even, mark or space.\n";
        return 1;
    }
    if (!StopBitsCode(o.stopBits, stopBits)) {
        err << kErrorPrefix << "Stop bits must be 1, 1.5 or 2.\n";
        return 1;
    }
    generator.SetBaud(o.baud);
    generator.SetDataBits(o.dataBits);
    generator.SetParityType(parity);
    generator.SetParityEnabled(parity != 0 ? 1 : 0);
    generator.SetStopBits(stopBits);

    SecureBuffer buffer;
    if (Status s = buffer.Resize(static_cast<std::size_t>(o.size)); s != err::kOk) {
        return ReportFailure(err, s);
    }
    generator.SetTarget(buffer.span());
    generator.SetRequestedCount(o.size);

    // The guard lives to the end of the function, covering both the handshake and the transfer.
    InterruptGuard guard;
    ConsoleDialog dialog(err, o.verbose);
    Status handshake = GeneratorHandshake(generator, dialog, kSourceLabel);
    if (handshake != err::kOk) {
        // A positive result means the port itself could not be used; a negative one is a failed
        // handshake.
        if (handshake > 0) {
            err << kErrorPrefix << "Cannot use the port " << o.port << ": "
                << HandshakeResultText(handshake) << ".\n";
        } else {
            err << kErrorPrefix << "Handshake failed: " << HandshakeResultText(handshake) << ".\n";
        }
        return 1;
    }
    err << "Generator: " << dialog.GetText(kSourceLabel) << '\n';
    // Tested before the start command, so a Ctrl-C during the handshake ends the run before any
    // data is streamed.
    if (Interrupted()) {
        generator.SendLine("#rnd stop#");
        err << kErrorPrefix << "Interrupted; no file was written.\n";
        return 1;
    }

    // Without a person to press Cancel, a time-out ends the transfer: its data
    // would be discarded anyway.
    dialog.onPump = [&generator] {
        if (Interrupted() || generator.TimedOut() != 0) {
            generator.SetStopRequest(1);
        }
    };
    // The bar is drawn only when `err` is the real standard error and that stream is a terminal,
    // so redirected output and other streams get no carriage-return lines.
    const bool bar = &err == &std::cerr && IsTerminal(StandardStream::kError);
    generator.SendCommand("#rnd go#");
    ReceiveLoop(generator, dialog, [&] {
        if (bar) {
            DrawProgress(err, generator.ReceivedCount(), generator.RequestedCount());
        }
    });
    if (bar) {
        err << '\n';
    }
    // The stop line is sent whatever ended the loop; the wait lets the last bytes arrive so Poll
    // can read them before the line is closed.
    generator.SendLine("#rnd stop#");
    std::this_thread::sleep_for(o.streamStopWait);
    (void)generator.Poll();
    (void)generator.Close();

    // The outcomes are tested in this order: a failed health check, then a time-out, then a stop
    // or a short count. Only a transfer with exactly the requested count reaches WriteResult.
    if (generator.HealthFailed()) {
        err << kSourceStuck << '\n';
        return 1;
    }
    if (generator.TimedOut() != 0) {
        err << kErrorPrefix << kInterrupted << '\n';
        return 1;
    }
    if (generator.Stopped() != 0 || generator.ReceivedCount() != generator.RequestedCount()) {
        err << kErrorPrefix << "Interrupted; no file was written.\n";
        return 1;
    }
    if (Status s = generator.WriteResult(o.output, o.force); s != err::kOk) {
        return ReportFileFailure(err, s, o.output);
    }
    err << Grouped(o.size) << " bytes written to " << Utf8FromPath(o.output) << '\n';
    return 0;
}

}  // namespace

// The checks run before any device is touched. The first one refuses both and neither: `sound`
// equals `!port.empty()` when both were given (true == true) or neither was (false == false).
int RunAcquire(const AcquireOptions& options, std::ostream& err) {
    if (options.sound == !options.port.empty()) {
        err << kErrorPrefix << "Give either --port or --sound.\n";
        return kUsageError;
    }
    if (options.size < 1 || options.size > kMaxAcquireSize) {
        err << kErrorPrefix << "The size must be between 1 and " << kMaxAcquireSize << " bytes.\n";
        return 1;
    }
    if (options.output.empty()) {
        err << kErrorPrefix << "No output file given.\n";
        return 1;
    }
    // Refused before any work, so a script learns it at once.
    if (Status s = CheckOutputPath(options.output, options.force); s != err::kOk) {
        return RefuseOutputPath(err, options.output, s);
    }
    if (options.sound) {
        return AcquireFromSoundCard(options.size, options.output, options.force, err);
    }
    return AcquireFromGenerator(options, err);
}

// The options live in a shared_ptr because the parser keeps references to its fields and the
// callback runs after this function returns; `exitCode` must likewise outlive parsing.
void AddAcquireCommand(CLI::App& app, int& exitCode) {
    CLI::App* cmd = app.add_subcommand("acquire", "Raw random bytes from a hardware generator or the sound card");
    auto o = std::make_shared<AcquireOptions>();
    CLI::Option* port = cmd->add_option("--port", o->port, "Serial port of the hardware generator (a device path)");
    CLI::Option* sound = cmd->add_flag("--sound", o->sound, "Record the sound card's noise instead");
    port->excludes(sound);
    sound->excludes(port);
    cmd->add_option("--baud", o->baud, "Baud rate")
        ->check(CLI::IsMember({110, 300, 600, 1200, 2400, 4800, 9600, 14400, 19200, 38400, 56000, 57600, 115200,
                               128000, 256000}))
        ->capture_default_str();
    cmd->add_option("--data-bits", o->dataBits, "Data bits")->check(CLI::Range(4, 8))->capture_default_str();
    cmd->add_option("--parity", o->parity, "Parity")
        ->check(CLI::IsMember({"none", "odd", "even", "mark", "space"}))
        ->capture_default_str();
    cmd->add_option("--stop-bits", o->stopBits, "Stop bits (1.5 is sent as 2 on Linux)")
        ->check(CLI::IsMember({"1", "1.5", "2"}))
        ->capture_default_str();
    cmd->add_option("--size", o->size, "Number of bytes (N)")->required();
    cmd->add_option_function<std::string>(
           "-o,--output", [o](const std::string& v) { o->output = PathFromUtf8(v); },
           "File to write")
        ->required();
    cmd->add_flag("--force", o->force, "Replace an existing output file");
    cmd->add_flag("-v,--verbose", o->verbose, "Show the generator's texts as they change");
    cmd->callback([o, &exitCode] { exitCode = RunAcquire(*o, std::cerr); });
}

}  // namespace keymill::cli
