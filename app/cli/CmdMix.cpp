/*
 * Reads a whole key file into a secure buffer, mixes it in place with cVelHash::MixingPad and
 * writes the result to the output file. The buffer is released after mixing, whatever the outcome.
 */
#include "app/cli/CmdMix.h"

#include <CLI/CLI.hpp>
#include <iostream>
#include <memory>
#include <string>

#include "app/cli/CliSupport.h"
#include "app/cli/CmdAnalyze.h"
#include "app/cli/Commands.h"
#include "keymaterial/VelHash.h"
#include "platform/SecureBuffer.h"
#include "platform/Utf8Path.h"

namespace keymill::cli {

// The output path is checked before anything is read, so a refused output costs no work.
int RunMix(const std::filesystem::path& input, const std::filesystem::path& output, bool force,
           std::ostream& err) {
    // Refused before the work, so a script learns it at once.
    if (Status s = CheckOutputPath(output, force); s != err::kOk) {
        return RefuseOutputPath(err, output, s);
    }
    SecureBuffer bytes;
    Status status = ReadKeyFile(input, bytes);
    // ReadKeyFile reports a file over 2147483647 bytes as kOverflow, which gets its own message.
    if (status == err::kOverflow) {
        return ReportFailure(err, status,
                             "The file is larger than 2147483647 bytes and cannot be mixed.");
    }
    if (status != err::kOk) {
        return ReportFileFailure(err, status, input);
    }
    cVelHash hash;
    // Mixes the buffer in place; the output is written only when mixing succeeded.
    status = hash.MixingPad(bytes.span());
    if (status == err::kOk) {
        status = WriteOutputFile(output, bytes.span(), force);
    }
    // Released on every path after mixing, before any failure is reported.
    bytes.Release();
    if (status != err::kOk) {
        return ReportFileFailure(err, status, output);
    }
    return 0;
}

// The options sit in a shared_ptr so the callback can read them after CLI11 has parsed the
// arguments.
void AddMixCommand(CLI::App& app, int& exitCode) {
    CLI::App* cmd = app.add_subcommand("mix", "Mix the bytes of a file with the pad mixing hash");
    struct Options {
        std::string input;
        std::string output;
        bool force = false;
    };
    auto options = std::make_shared<Options>();
    cmd->add_option("FILE", options->input, "File to mix")->required();
    cmd->add_option("-o,--output", options->output, "File to write")->required();
    cmd->add_flag("--force", options->force, "Replace an existing output file");
    cmd->callback([options, &exitCode] {
        exitCode = RunMix(PathFromUtf8(options->input), PathFromUtf8(options->output),
                          options->force, std::cerr);
    });
}

}  // namespace keymill::cli
