#pragma once
// Start-up and exit of one run: finds the Tessarin installation Keymill works
// for, checks that it is compatible, intact and writable, creates the
// long-lived objects, and releases everything again in a fixed order. Every
// refusal is one message box (caption "Keymill") through the dialog; nothing
// persistent is written on the way.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "app/Program.h"
#include "app/WizardLayout.h"
#include "host/MessageIndex.h"
#include "platform/Clock.h"
#include "platform/Dialog.h"
#include "platform/SystemFolders.h"

namespace keymill {

// Release builds keep key material out of core files. Sanitizer builds leave
// the process dumpable: their leak checker attaches to the process at exit
// and fails on one that is not.
#if defined(NDEBUG) && !defined(__SANITIZE_ADDRESS__)
inline constexpr bool kForbidCoreDumpsByDefault = true;
#else
inline constexpr bool kForbidCoreDumpsByDefault = false;
#endif

struct StartUpOptions {
    // Where Keymill "is installed" (beside vel.exe); empty: the folder of the
    // running executable.
    std::filesystem::path programFolder;
    // When no vel.exe lies in the program folder, look for Tessarin in the
    // user's Wine prefixes and work for the installation found there as if
    // Keymill sat beside it (several: the user chooses). The desktop program
    // does this unless it was given a folder; tests and scripts name theirs.
    bool searchWinePrefixes = false;
    // Environment the standard folders and the UI language come from; empty:
    // the process environment.
    EnvironmentLookup environment;
    // Files naming the system locale; empty: the platform's usual places.
    std::vector<std::filesystem::path> systemLocaleFiles;
    // Name of the single-instance lock.
    std::string instanceName = wiz::kMutexName;
    // The program's file name; the write test names its probe file after it.
    std::string programName = "keymill";
    // Which front end runs ("keymill", "keymill-cli generate"): a second start
    // names it when it cannot bring a window to the front.
    std::string frontEnd = "keymill";
    bool forbidCoreDumps = kForbidCoreDumpsByDefault;
    // Called once start-up has succeeded, just before the wizard runs (a
    // front end may adjust the objects, e.g. the ports offered).
    std::function<void(Program&)> prepared;
};

namespace startup {
inline constexpr std::string_view kCaption = "Keymill";
// Not in the catalogue: it may be needed before anything else works.
inline constexpr std::string_view kInitializationError =
    "Initialization error or program is corrupt.";
inline constexpr std::string_view kHostExecutable = "vel.exe";

inline constexpr int64_t kVariant1Size = 0x10C000;  // 1,097,728 bytes
inline constexpr int64_t kVariant2Size = 0x324000;  // 3,293,184 bytes

// StartUp's result when the engine or an object could not be created; its
// refusals return the index of the message they showed (see Msg).
inline constexpr int32_t kInitializationFailed = -1;
// StartUp's result when Tessarin was found in several places and the user
// chose none of them (no further box is shown).
inline constexpr int32_t kNoInstallationChosen = -2;
}  // namespace startup

// Checks the version record of the host executable. 0 when compatible, with
// the edition (1 for 2.3, 2 for 2.4 and later) and the two PAD sizes; 56 when
// the file does not exist; 57 when it is not a compatible Tessarin. Every
// output is 0 unless the result is 0.
[[nodiscard]] int32_t CheckHostVersion(const std::filesystem::path& hostExecutable,
                                       int32_t& edition, int64_t& variant1Size,
                                       int64_t& variant2Size);

// The probe file's name for a write test at time `t`: hidden (leading "."),
// then "~", the program name without its extension and first character, "_",
// the date, "_", the time, "_", the seconds since midnight, ".tmp"
// (".~eymill_20240131_235959_86399.5.tmp").
[[nodiscard]] std::string WriteTestFileName(std::string_view programName, const LocalTime& t);

// 1 when a new file can be created in `folder`, else 0. The probe file is
// created exclusively and removed again at once.
[[nodiscard]] int32_t WriteTest(const std::filesystem::path& folder,
                                std::string_view programName = "keymill");

// Runs the start-up steps after the single-instance check, filling `program`.
// 0 when the wizard may run; otherwise one message box has been shown and the
// result names it: the message index of its main text (see startup::) or
// kInitializationFailed; or the user declined every installation found
// (kNoInstallationChosen). Whatever the result, ExitSteps must follow.
[[nodiscard]] int32_t StartUp(Program& program, Dialog& dialog, const StartUpOptions& options);

// The engine wipes its working memory, the generation buffers are wiped and
// emptied, and the objects are released: serial generator, sound recorder,
// scrawler, analyzer, hash, passphrase file, engine, catalogue. Safe to call
// on a partly started program and more than once.
void ExitSteps(Program& program);

}  // namespace keymill
