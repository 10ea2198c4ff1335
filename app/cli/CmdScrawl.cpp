/*
 * Implements the scrawl subcommand. RunScrawl checks the size and the output path, sizes a secure
 * buffer to the requested byte count and hands it to the pad scrawler, which reads the input and
 * writes the output itself. AddScrawlCommand binds the options to a shared Options struct because
 * CLI11 fills bound variables during parsing, after this function has returned. The callback turns
 * the UTF-8 arguments into paths and stores RunScrawl's result as the exit code.
 */
#include "app/cli/CmdScrawl.h"

#include <CLI/CLI.hpp>
#include <iostream>
#include <memory>
#include <string>

#include "app/cli/CliSupport.h"
#include "app/cli/Commands.h"
#include "keymaterial/PadScrawler.h"
#include "platform/File.h"
#include "platform/SecureBuffer.h"
#include "platform/Utf8Path.h"

namespace keymill::cli {

int RunScrawl(const std::filesystem::path& input, int64_t size,
              const std::filesystem::path& output, bool force, bool dumpStages,
              std::ostream& err) {
    // The size is checked before anything else, so a size of 0 or kMaxPadSize + 1 returns 1 with
    // the bounds named and the output path is never looked at.
    if (size < 1 || size > cPADscrawler::kMaxPadSize) {
        err << kErrorPrefix << "The size must be between 1 and " << cPADscrawler::kMaxPadSize
            << " bytes.\n";
        return 1;
    }
    // Refused before the work, so a script learns it at once and nothing is dumped.
    if (Status s = CheckOutputPath(output, force); s != err::kOk) {
        return RefuseOutputPath(err, output, s);
    }
    // The buffer holds exactly `size` bytes and becomes the scrawler's target. It is released
    // after Run whether or not Run succeeded, before the status is examined.
    SecureBuffer pad;
    if (Status s = pad.Resize(static_cast<std::size_t>(size)); s != err::kOk) {
        return ReportFailure(err, s);
    }
    cPADscrawler scrawler;
    scrawler.SetTarget(pad.span());
    scrawler.PadSize(size);
    Status status = scrawler.Run(input, dumpStages, output, force);
    pad.Release();
    if (status != err::kOk) {
        // The status does not say which file it is about; a missing input is
        // the likelier one to name when it is indeed missing.
        const bool aboutInput =
            status != err::kFileExists &&
            ((status != err::kFileNotFound && status != err::kPathNotFound) || !FileExists(input));
        // Worked cases: kFileExists always names the output. kFileNotFound while the input exists
        // names the output, and while the input is missing names the input. Any other failure
        // names the input.
        return ReportFileFailure(err, status, aboutInput ? input : output);
    }
    return 0;
}

void AddScrawlCommand(CLI::App& app, int& exitCode) {
    CLI::App* cmd = app.add_subcommand("scrawl", "Prepare multimedia file: key material from any file");
    struct Options {
        std::string input;
        int64_t size = 0;
        std::string output;
        bool force = false;
        bool dumpStages = false;
    };
    auto options = std::make_shared<Options>();
    cmd->add_option("FILE", options->input, "Multimedia file to turn into key material")
        ->required();
    cmd->add_option("--size", options->size, "Number of key-material bytes (M)")->required();
    cmd->add_option("-o,--output", options->output, "File to write")->required();
    cmd->add_flag("--force", options->force, "Replace an existing output file");
    cmd->add_flag("--dump-stages", options->dumpStages,
                  "Write every stage's buffer into the current folder");
    // The lambda shares ownership of Options, so the bound fields outlive AddScrawlCommand until
    // the callback runs.
    cmd->callback([options, &exitCode] {
        exitCode =
            RunScrawl(PathFromUtf8(options->input), options->size, PathFromUtf8(options->output),
                      options->force, options->dumpStages, std::cerr);
    });
}

}  // namespace keymill::cli
