#pragma once
// keymill-cli generate: one whole generation of a new PAD for the Tessarin
// installation in DIR, through the same start-up, driver and wizard as the
// desktop program. The flags play the user's part:
//
//   keymill-cli generate [--program-dir DIR] --variant 1|2
//                        (--file F [--activate] | --port P [--baud B --data-bits D
//                         --parity none|odd|even|mark|space --stop-bits 1|1.5|2] | --sound)
//                        [--yes] [--passphrase-stdin] [-v]
//
// Without --program-dir the Tessarin installed in the user's Wine prefixes is
// used when there is exactly one; several are listed for the user to choose.
// --yes answers the security question before an existing PAD is replaced;
// without it the answer is No and nothing changes. Variant 2 installs a first
// passphrase, which --passphrase-stdin reads from standard input: the first
// line is the entry, a second non-empty line the confirmation; without one
// the first line counts for both. Message boxes go to standard error
// in the catalogue's words, with a progress bar when it is a terminal. Ctrl-C
// cancels the transfer as the window's close box would.
//
// Exit status 0 when the new PAD is installed and the wizard was finished,
// 1 otherwise.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <istream>
#include <ostream>
#include <string>

#include "app/GenerationTiming.h"
#include "app/StartUp.h"
#include "host/VelPhrFile.h"
#include "keymaterial/PadScrawler.h"
#include "sources/ComRecording.h"

namespace keymill::cli {

struct GenerateOptions {
    std::filesystem::path programDir;  // empty: looked for in the Wine prefixes
    int32_t variant = 0;  // 1 or 2
    std::filesystem::path file;
    bool activate = false;
    std::string port;
    int32_t baud = 256000;
    int32_t dataBits = 8;
    std::string parity = "none";
    std::string stopBits = "1";
    bool sound = false;
    bool yes = false;
    bool passphraseStdin = false;
    bool verbose = false;
    // Standard input is a person at a terminal: the passphrase (Variant 2) is
    // asked for without echo, and without --yes the security question is
    // asked as a y/N question. Piped input is read as lines, silently.
    bool terminal = false;
    // What start-up sees besides the program folder (tests give their own
    // environment and instance name).
    EnvironmentLookup environment;
    std::string instanceName = wiz::kMutexName;
    bool forbidCoreDumps = kForbidCoreDumpsByDefault;
    // The generator's limits, the scrawler's pauses and the generation's
    // visible waits (tests shorten them).
    GeneratorTiming generatorTiming;
    ScrawlerTiming scrawlerTiming;
    GenerationTiming timing;
    PhrSeedTiming phrSeedTiming;
    // When set, answers the security question in place of --yes and the
    // terminal (a test looks at the installation as start-up left it).
    std::function<bool()> answerReplaceQuestion;
};

// Runs one generation; the passphrase comes from `in`, everything the user
// would see goes to `err`. Returns the exit status.
int RunGenerate(const GenerateOptions& options, std::istream& in, std::ostream& err);

}  // namespace keymill::cli
