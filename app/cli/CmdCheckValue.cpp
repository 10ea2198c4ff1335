/*
 * Implements check-value. RunCheckValue reads one passphrase line from the input, loads the PAD,
 * runs the passphrase check and prints the resulting check value in lower-case hex. A refusal from
 * the check is reported with its catalogue text in English, which EnglishText builds.
 */
#include "app/cli/CmdCheckValue.h"

#include <CLI/CLI.hpp>
#include <iostream>
#include <memory>
#include <string>

#include "app/Language.h"
#include "app/cli/CliSupport.h"
#include "app/cli/CmdPadId.h"
#include "app/cli/Commands.h"
#include "app/cli/SecretLine.h"
#include "host/PassphraseInstall.h"
#include "platform/Utf8Path.h"

namespace keymill::cli {

namespace {

// A catalogue text in English, its CR and CR LF breaks as terminal line ends.
std::string EnglishText(int index) {
    // The catalogue is prepared, filled and completed before the language is set and a text is
    // read. The loop below turns both CR LF and a lone CR into a single LF.
    C_LANGUAGE catalogue;
    catalogue.Prepare(0);
    catalogue.Fill();
    catalogue.Complete();
    catalogue.SetLanguage(C_LANGUAGE::kEnglish);
    std::string text = FillPlaceholder(catalogue.Text(index), 1);
    std::string lines;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\r') {
            lines += '\n';
            if (i + 1 < text.size() && text[i + 1] == '\n') {
                ++i;
            }
        } else {
            lines += text[i];
        }
    }
    return lines;
}

}  // namespace

int RunCheckValue(const std::filesystem::path& pad, std::istream& in, std::ostream& out,
                  std::ostream& err) {
    FirstPassphrase passphrase;
    {
        // The line exists only in this block: it is moved into `passphrase`, and the block ends
        // before the PAD is loaded.
        SecretText line;
        // An empty input is an empty passphrase, which the check refuses.
        if (ReadSecretLine(in, line) == SecretLine::kTooLong) {
            err << "The passphrase line is too long.\n";
            return 1;
        }
        passphrase.Take(std::move(line));
    }
    C_VEL_SC_ENGINE engine;
    PadId id{};
    // A non-zero code means LoadPadForCommand has already written its message.
    if (int code = LoadPadForCommand(engine, pad, id, err); code != 0) {
        return code;
    }
    CheckValueBytes value{};
    Status refused = err::kOk;
    // Only a return of 1 counts as success. A failure that sets `refused` prints that refusal's
    // catalogue text; any other failure is reported as an internal error.
    if (RunPhraseCheck(engine, passphrase, {}, 0, value, 1, &refused) != 1) {
        if (refused != err::kOk) {
            err << kErrorPrefix << EnglishText(refused) << '\n';
            return 1;
        }
        return ReportFailure(err, err::kInternal);
    }
    out << LowerHex(value) << '\n';
    out.flush();
    return 0;
}

void AddCheckValueCommand(CLI::App& app, int& exitCode) {
    CLI::App* cmd = app.add_subcommand(
        "check-value", "The check value of a passphrase (one line on standard input) over a PAD");
    auto pad = std::make_shared<std::string>();
    cmd->add_option("PAD", *pad, "PAD file")->required();
    cmd->callback([pad, &exitCode] {
        exitCode = RunCheckValue(PathFromUtf8(*pad), std::cin, std::cout, std::cerr);
    });
}

}  // namespace keymill::cli
