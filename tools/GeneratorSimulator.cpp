// keymill-generator-sim: serves the hardware generator's protocol on a
// pseudo-terminal so Keymill can be tried without the device. It prints the
// device path to open as the port, and the KEYMILL_PORTS line that makes the
// wizard offer it, then serves until interrupted.
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <iostream>

#include <CLI/CLI.hpp>

#include "tools/GeneratorSim.h"

namespace {

// Set by OnSignal on SIGINT or SIGTERM and handed to sim.Serve. It is atomic so that a store made
// inside the signal handler is visible to the serving code.
std::atomic<bool> g_quit{false};

void OnSignal(int) { g_quit.store(true); }

// Maps a --reply style word onto ReplyStyle. For any other word it returns false and leaves style
// untouched, so the caller can report the bad argument.
bool ParseStyle(const std::string& text, keymill::tools::ReplyStyle& style) {
    using keymill::tools::ReplyStyle;
    if (text == "ok") style = ReplyStyle::kNormal;
    else if (text == "silent") style = ReplyStyle::kSilent;
    else if (text == "no-blank") style = ReplyStyle::kNoBlank;
    else if (text == "lower-case") style = ReplyStyle::kLowerCase;
    else if (text == "error") style = ReplyStyle::kError;
    else return false;
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    keymill::tools::GeneratorSimConfig config;
    // Per the --seed help, seed 0 takes bytes from /dev/urandom instead of a reproducible
    // sequence.
    config.seed = 0;
    config.keepStream = false;
    uint32_t baud = 256000;
    std::vector<std::string> replies;
    std::string link;

    CLI::App app{"keymill-generator-sim: a hardware random generator on a pseudo-terminal"};
    app.add_option("--name", config.deviceName, "device name it reports")->capture_default_str();
    app.add_option("--firmware", config.firmware, "firmware version it reports")->capture_default_str();
    app.add_option("--baud", baud,
                   "pace the stream like a line at this rate (10 bits a byte); 0 sends unpaced")
        ->capture_default_str();
    app.add_option("--seed", config.seed, "seed for reproducible bytes; 0 reads /dev/urandom")
        ->capture_default_str();
    app.add_flag("--silent", config.silent, "answer no command at all");
    app.add_option("--reply", replies,
                   "misbehave on one command: COMMAND=ok|silent|no-blank|lower-case|error, where COMMAND "
                   "is #devname#, #appversion#, #rnd delay 10#, #rnd bytes or #rnd rnd#");
    app.add_option("--extra", config.extraBytes, "bytes sent beyond the announced count");
    app.add_option("--pause-after", config.pauseAfter, "pause the stream after this many bytes");
    app.add_option("--pause-seconds", config.pauseSeconds, "length of that pause");
    app.add_option("--stop-after", config.stopAfter, "stop streaming for good after this many bytes");
    app.add_option("--stick-after", config.stickAfter,
                   "from this many bytes on, stream only one value (a stuck device)");
    app.add_option("--link", link, "also make this path a symbolic link to the device");
    CLI11_PARSE(app, argc, argv);

    // Each entry is split at its last '=', so "#devname#=silent" maps "#devname#" to kSilent. A
    // later entry for the same command replaces an earlier one. A missing '=' or an unknown style
    // ends the program with status 2.
    for (const std::string& r : replies) {
        auto eq = r.rfind('=');
        keymill::tools::ReplyStyle style{};
        if (eq == std::string::npos || !ParseStyle(r.substr(eq + 1), style)) {
            std::cerr << "--reply wants COMMAND=STYLE, got: " << r << '\n';
            return 2;
        }
        config.replies[r.substr(0, eq)] = style;
    }
    // Integer division: 256000 gives 25600, and any rate below 10 (for example 9) gives 0.
    config.bytesPerSecond = baud / 10;

    keymill::tools::GeneratorSim sim(config);
    std::string error;
    // SlavePath is used only after Open has succeeded, both for the link and for the printed
    // lines.
    if (!sim.Open(error)) {
        std::cerr << error << '\n';
        return 1;
    }
    if (!link.empty()) {
        std::error_code ec;
        // The old path is removed first because create_symlink fails when the path already exists.
        // The ec from the removal is overwritten by create_symlink, so only a failure to link is
        // reported.
        std::filesystem::remove(link, ec);
        std::filesystem::create_symlink(sim.SlavePath(), link, ec);
        if (ec) {
            std::cerr << "cannot create the link " << link << ": " << ec.message() << '\n';
            return 1;
        }
    }
    // The handler only sets the flag. sa_flags stays zero, so SA_RESTART is not requested.
    struct sigaction sa {};
    sa.sa_handler = OnSignal;
    sigemptyset(&sa.sa_mask);
    sigaction(SIGINT, &sa, nullptr);
    sigaction(SIGTERM, &sa, nullptr);

    // The path alone first (scripts read it), then how to point Keymill at it:
    // a pseudo-terminal is no serial hardware, so only a named port offers it.
    std::cout << sim.SlavePath() << '\n'
              << "Point Keymill at it:  KEYMILL_PORTS=" << sim.SlavePath() << " keymill\n"
              << "             or:      keymill-cli generate --port " << sim.SlavePath() << " ...\n"
              << std::flush;
    sim.Serve(g_quit);
    // The link is removed after serving so that no link to a vanished device stays behind. A
    // failure here is ignored.
    if (!link.empty()) {
        std::error_code ec;
        std::filesystem::remove(link, ec);
    }
    // The summary goes to stderr, which keeps stdout limited to the lines scripts read.
    std::cerr << "served " << sim.Starts() << " stream(s), " << sim.StreamedCount() << " bytes\n";
    return 0;
}
