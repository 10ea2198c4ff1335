/*
 * Drives RunAcquire and the acquire command's command-line wiring against a GeneratorSim
 * serial-port simulator. Each test checks the output file, the messages on the error stream, the
 * exit code and what the simulator received. Served opens and starts a simulator for tests that
 * need a live stream. Options fills AcquireOptions with the simulator's port, a size, an output
 * path and the quick test timings, and each test then makes its own change. A failing run is
 * expected to leave no output file, and a successful one writes exactly the bytes the simulator
 * streamed.
 */
#include "app/cli/CmdAcquire.h"

#include <gtest/gtest.h>

#include <CLI/CLI.hpp>

#include <csignal>
#include <sstream>
#include <thread>

#include "app/cli/Commands.h"
#include "tests/support/QuickTiming.h"
#include "tests/support/TempDir.h"
#include "tools/GeneratorSim.h"

namespace keymill::cli {
namespace {

using tools::GeneratorSim;
using tools::GeneratorSimConfig;

// Owns a simulator that is opened and started as soon as it is built; a failed Open is reported as
// a test failure with its error text, and Start is still called.
struct Served {
    GeneratorSim sim;
    explicit Served(GeneratorSimConfig config = {}) : sim(std::move(config)) {
        std::string error;
        EXPECT_TRUE(sim.Open(error)) << error;
        sim.Start();
    }
};

AcquireOptions Options(const std::string& port, int64_t size, const std::filesystem::path& out) {
    AcquireOptions o;
    o.port = port;
    o.size = size;
    o.output = out;
    // The quick generator timing and stream-stop wait keep each run short; tests that need other
    // timing overwrite these fields after Options returns.
    o.generatorTiming = test::kQuickGenerator;
    o.streamStopWait = test::kQuickGeneration.streamStopWait;
    return o;
}

TEST(CmdAcquireTest, WritesTheStreamedBytes) {
    test::TempDir dir;
    GeneratorSimConfig config;
    config.deviceName = "TRNG";
    config.firmware = "3.1";
    Served served(config);
    std::ostringstream err;
    ASSERT_EQ(RunAcquire(Options(served.sim.SlavePath(), 50000, dir / "raw.bin"), err), 0) << err.str();
    EXPECT_EQ(test::ReadBytes(dir / "raw.bin"), served.sim.Stream());
    EXPECT_NE(err.str().find("Generator: TRNG, 3.1\n"), std::string::npos) << err.str();
    // The byte count is printed with thousands separators, so 50000 appears as 50,000.
    EXPECT_NE(err.str().find("50,000 bytes written to"), std::string::npos) << err.str();
    // The simulator must have received the size request carrying the requested count, ended by CR
    // LF.
    EXPECT_NE(served.sim.ReceivedBytes().find("#rnd bytes 50000#\r\n"), std::string::npos);
}

TEST(CmdAcquireTest, RefusalsLeaveNoFile) {
    test::TempDir dir;
    test::WriteText(dir / "taken.bin", "old");
    struct Case {
        const char* name;
        std::function<void(AcquireOptions&)> change;
        const char* message;
    };
    const Case cases[] = {
        {"existing output", [&](AcquireOptions& o) { o.output = dir / "taken.bin"; },
         "taken.bin exists; use --force"},
        {"no port", [](AcquireOptions& o) { o.port.clear(); }, "Give either --port or --sound"},
        {"both sources", [](AcquireOptions& o) { o.sound = true; },
         "Give either --port or --sound"},
        {"size 0", [](AcquireOptions& o) { o.size = 0; }, "The size must be between 1 and"},
        {"size too big", [](AcquireOptions& o) { o.size = kMaxAcquireSize + 1; },
         "The size must be"},
        {"odd baud", [](AcquireOptions& o) { o.baud = 250000; }, "Unsupported baud rate 250000"},
        {"parity", [](AcquireOptions& o) { o.parity = "odd-ish"; }, "Parity must be"},
        {"stop bits", [](AcquireOptions& o) { o.stopBits = "3"; }, "Stop bits must be"},
        {"missing port", [&](AcquireOptions& o) { o.port = (dir / "ttyNone").string(); },
         "File not found"},
    };
    GeneratorSim unused;  // a port nobody serves; the refusals come before it is opened
    std::string error;
    ASSERT_TRUE(unused.Open(error));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Every case starts from the same valid options and breaks exactly one of them, so the
        // message checked belongs to that single fault.
        AcquireOptions o = Options(unused.SlavePath(), 100, dir / "new.bin");
        c.change(o);
        std::ostringstream err;
        // Naming no source, or two, is a usage error.
        const bool usage =
            std::string(c.name) == "no port" || std::string(c.name) == "both sources";
        // The two usage cases must exit 2, and every other refusal must exit 1.
        EXPECT_EQ(RunAcquire(o, err), usage ? 2 : 1);
        EXPECT_NE(err.str().find(c.message), std::string::npos) << err.str();
        // rfind from position 0 can only match at the very start, so this checks that the message
        // begins with the program prefix.
        EXPECT_EQ(err.str().rfind("keymill-cli: ", 0), 0u) << err.str();
        // Only the file that was there before may remain: no new.bin, not even a partly written
        // one.
        EXPECT_EQ(test::ListNames(dir.path()), std::vector<std::string>{"taken.bin"});
    }
    // taken.bin still holds its three bytes of "old", so no case overwrote it.
    EXPECT_EQ(test::ReadBytes(dir / "taken.bin").size(), 3u);
}

TEST(CmdAcquireTest, ForceReplacesAnExistingFile) {
    test::TempDir dir;
    test::WriteText(dir / "raw.bin", "old content");
    Served served;
    AcquireOptions o = Options(served.sim.SlavePath(), 300, dir / "raw.bin");
    o.force = true;
    // Non-default serial settings (space parity, 1.5 stop bits, 7 data bits) are accepted together
    // with force.
    o.parity = "space";
    o.stopBits = "1.5";
    o.dataBits = 7;
    std::ostringstream err;
    ASSERT_EQ(RunAcquire(o, err), 0) << err.str();
    EXPECT_EQ(test::ReadBytes(dir / "raw.bin"), served.sim.Stream());
}

TEST(CmdAcquireTest, HandshakeFailureIsExplained) {
    test::TempDir dir;
    GeneratorSimConfig config;
    // The simulator answers the random-mode command in lower case, and the command must report
    // this as a refusal.
    config.replies["#rnd rnd#"] = tools::ReplyStyle::kLowerCase;
    Served served(config);
    std::ostringstream err;
    EXPECT_EQ(RunAcquire(Options(served.sim.SlavePath(), 100, dir / "raw.bin"), err), 1);
    EXPECT_NE(err.str().find("Handshake failed: the generator refused the random output mode"),
              std::string::npos)
        << err.str();
    EXPECT_FALSE(std::filesystem::exists(dir / "raw.bin"));
    // The simulator counted no starts, so the refusal came before any data was requested.
    EXPECT_EQ(served.sim.Starts(), 0);
}

TEST(CmdAcquireTest, StreamThatStopsTimesOut) {
    test::TempDir dir;
    GeneratorSimConfig config;
    // The simulator goes quiet after 1,000 of the 5,000 requested bytes, and the silence limit set
    // below makes the wait for the rest end quickly.
    config.stopAfter = 1000;
    Served served(config);
    std::ostringstream err;
    AcquireOptions o = Options(served.sim.SlavePath(), 5000, dir / "raw.bin");
    o.generatorTiming = test::kQuickSilenceLimit;
    EXPECT_EQ(RunAcquire(o, err), 1);
    EXPECT_NE(err.str().find("The data reception is interrupted"), std::string::npos) << err.str();
    EXPECT_TRUE(test::ListNames(dir.path()).empty());
}

TEST(CmdAcquireTest, CtrlCStopsTheTransfer) {
    test::TempDir dir;
    GeneratorSimConfig config;
    // At 25,600 bytes a second, the 1,000,000 requested bytes would take about 39 seconds, so the
    // transfer is still running when SIGINT arrives.
    config.bytesPerSecond = 25600;
    Served served(config);
    std::thread interrupter([&] {
        // The handler is in place once the stream has started.
        while (served.sim.StreamedCount() < 1000) {
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        std::raise(SIGINT);
    });
    std::ostringstream err;
    int code = RunAcquire(Options(served.sim.SlavePath(), 1000000, dir / "raw.bin"), err);
    // A std::thread must be joined before it is destroyed, or std::terminate is called.
    interrupter.join();
    EXPECT_EQ(code, 1);
    EXPECT_NE(err.str().find("Interrupted; no file was written."), std::string::npos) << err.str();
    EXPECT_TRUE(test::ListNames(dir.path()).empty());
    // The device was told to stop.
    EXPECT_EQ(served.sim.Commands().back(), "#rnd stop#");
}

TEST(CmdAcquireTest, CommandLineOptions) {
    // Every accepted command line names an existing output, so the command
    // stops at once with "File already exists" instead of acquiring.
    test::TempDir dir;
    test::WriteText(dir / "out", "taken");
    const std::string out = (dir / "out").string();
    struct Case {
        std::vector<std::string> args;
        bool parses;
    };
    const Case cases[] = {
        {{"acquire", "--port", "/dev/x", "--size", "10", "-o", out}, true},
        {{"acquire", "--sound", "--size", "10", "-o", out}, true},
        {{"acquire", "--port", "/dev/x", "--sound", "--size", "10", "-o", out}, false},
        {{"acquire", "--port", "/dev/x", "--baud", "12345", "--size", "10", "-o", out}, false},
        {{"acquire", "--port", "/dev/x", "--data-bits", "9", "--size", "10", "-o", out}, false},
        {{"acquire", "--port", "/dev/x", "--parity", "mark", "--stop-bits", "1.5", "--size", "10", "-o", out},
         true},
        {{"acquire", "--port", "/dev/x", "--parity", "sometimes", "--size", "10", "-o", out}, false},
        {{"acquire", "--port", "/dev/x", "-o", out}, false},
    };
    for (const Case& c : cases) {
        CLI::App app;
        // The value stays -1 only when parsing fails before the command's callback runs; every
        // line that parses leaves the 1 of the refused existing output.
        int exitCode = -1;
        AddAcquireCommand(app, exitCode);
        // CLI11's vector overload of parse takes the arguments last to first, hence the reversal.
        std::vector<std::string> reversed(c.args.rbegin(), c.args.rend());
        bool parsed = true;
        try {
            app.parse(reversed);
        } catch (const CLI::ParseError&) {
            parsed = false;
        }
        EXPECT_EQ(parsed, c.parses) << c.args[1] << ' ' << c.args[2] << ' ' << c.args[3];
        EXPECT_EQ(exitCode, c.parses ? 1 : -1);
    }
    // The output still holds its five bytes of "taken", so no accepted line overwrote it.
    EXPECT_EQ(test::ReadBytes(dir / "out").size(), 5u);
}

}  // namespace
}  // namespace keymill::cli
