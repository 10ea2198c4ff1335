#pragma once
// keymill-cli archive backup|check|log: the PAD archive from the command line.
//
// backup and check print their outcome as lines of the form key=value:
//   result=<code>        0 on success, otherwise the failure's message index
//   message=<text>       the English text of the code
//   detail=<line>        the detail text, one "detail=" line per line of it
//                        (a single empty "detail=" when there is none)
// and exit with 0 on success, 1 otherwise.

#include <filesystem>
#include <ostream>
#include <string_view>

#include "host/ArchiveBackup.h"
#include "host/ArchiveLog.h"
#include "platform/Status.h"

namespace keymill::cli {

// The English text of an archive result; the runtime error text for a result
// that is no archive message (success gives "No Error").
[[nodiscard]] std::string_view ArchiveMessage(ArchiveResult code);

// Prints the result, message and detail lines described above.
void PrintArchiveResult(std::ostream& out, ArchiveResult code, std::string_view detail);

// Backs `file` up into the archive folder `archive` (relative paths are made
// absolute first, so the log names them in full). Returns the exit code.
int RunArchiveBackup(const std::filesystem::path& file, const std::filesystem::path& archive,
                     std::ostream& out, const LocalClock& clock = {});

// Checks the archive folder `archive`. Returns the exit code.
int RunArchiveCheck(const std::filesystem::path& archive, std::ostream& out,
                    const LocalClock& clock = {});

// Prints the log beside `archive` as UTF-8 text with "\n" line ends. Returns 0,
// or 1 after a message on `err` when the log cannot be read.
int RunArchiveLog(const std::filesystem::path& archive, std::ostream& out, std::ostream& err);

}  // namespace keymill::cli
