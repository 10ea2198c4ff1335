/*
 * Loads a passphrase file and prints its fields as key=value lines on the output stream. Any
 * failure is explained on the error stream.
 */
#include "app/cli/CmdPhr.h"

#include <CLI/CLI.hpp>
#include <iostream>
#include <memory>
#include <string>

#include "app/cli/CliSupport.h"
#include "app/cli/CmdPadId.h"
#include "app/cli/Commands.h"
#include "host/VelPhrFile.h"
#include "platform/Utf8Path.h"

namespace keymill::cli {

int RunPhr(const std::filesystem::path& file, std::ostream& out, std::ostream& err) {
    C_VEL_PHRFILE phr;
    phr.SetPath(file);
    const Status s = phr.Load();
    // The status line is printed on every outcome; the other fields follow only when loading
    // succeeded.
    out << "status=" << s << '\n';
    if (s == err::kOk) {
        out << "format=" << static_cast<int>(phr.Format()) << '\n';
        out << "padId=" << LowerHex(phr.StoredPadId()) << '\n';
        // Entries are lettered from kFirstLetter on, so entry 2 prints as C, and unused entries
        // are skipped.
        for (int e = 0; e < C_VEL_PHRFILE::kEntryCount; ++e) {
            if (phr.EntryUsed(e)) {
                out << static_cast<char>(C_VEL_PHRFILE::kFirstLetter + e) << '='
                    << LowerHex(phr.EntryValue(e)) << '\n';
            }
        }
    }
    // Output is flushed before any error text is written.
    out.flush();
    if (s == err::kOk) {
        return 0;
    }
    // A negative status is reported as incorrect entries. A positive one uses the catalogue text,
    // or "Error n" when the catalogue has none.
    if (s < 0) {
        err << kErrorPrefix << "The file contains incorrect entries: " << Utf8FromPath(file)
            << '\n';
    } else {
        std::string_view text = ErrorText(s);
        err << kErrorPrefix << (text.empty() ? "Error " + std::to_string(s) : std::string(text))
            << ": " << Utf8FromPath(file) << '\n';
    }
    return 1;
}

void AddPhrCommand(CLI::App& app, int& exitCode) {
    CLI::App* cmd = app.add_subcommand("phr", "What a passphrase file (vel.phr) holds");
    auto file = std::make_shared<std::string>();
    cmd->add_option("FILE", *file, "Passphrase file")->required();
    cmd->callback(
        [file, &exitCode] { exitCode = RunPhr(PathFromUtf8(*file), std::cout, std::cerr); });
}

}  // namespace keymill::cli
