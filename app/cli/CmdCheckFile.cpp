#include "app/cli/CmdCheckFile.h"

#include <CLI/CLI.hpp>

#include <iostream>
#include <memory>
#include <string>

#include "app/cli/AnalysisLines.h"
#include "app/cli/CliSupport.h"
#include "app/cli/Commands.h"
#include "keymaterial/PadAnalyzer.h"
#include "platform/SecureBuffer.h"
#include "sources/RandomFile.h"
#include "sources/WavFile.h"

namespace keymill::cli {

namespace {

constexpr int64_t kMaxPadSize = 2147483647;

// The verdicts that come from a finished analysis, as opposed to a file that
// could not be read or turned into bytes.
bool AnalysisRan(Status status) {
    return status == err::kOk ||
           (status <= cPADanalyzer::kBadLevel && status >= cPADanalyzer::kBadMeanDeviation);
}

}  // namespace

int RunCheckFile(const std::filesystem::path& file, int64_t size, std::ostream& out,
                 std::ostream& err) {
    if (size < 1 || size > kMaxPadSize) {
        err << kErrorPrefix << "The size must be between 1 and " << kMaxPadSize << " bytes.\n";
        return 1;
    }
    SecureBuffer pad;
    if (Status s = pad.Resize(static_cast<std::size_t>(size)); s != err::kOk) {
        return ReportFailure(err, s);
    }
    cPADanalyzer analyzer;
    const Status status = IsWavFileName(file) ? CheckWavFile(file, pad.span(), analyzer)
                                              : CheckRandomFile(file, pad.span(), analyzer);
    out << "status=" << status << '\n';
    out << "levelFlag=" << analyzer.LevelFlag() << '\n';
    if (AnalysisRan(status)) {
        PrintAnalysis(analyzer, out);
    }
    pad.Release();
    return 0;
}

void AddCheckFileCommand(CLI::App& app, int& exitCode) {
    CLI::App* cmd = app.add_subcommand(
        "check-file", "The check of a file activated as random numbers, for a PAD of M bytes");
    struct Options {
        std::string file;
        int64_t size = 0;
    };
    auto options = std::make_shared<Options>();
    cmd->add_option("FILE", options->file, "Random-number file or WAV recording")->required();
    cmd->add_option("--size", options->size, "PAD size in bytes (M)")->required();
    cmd->callback([options, &exitCode] {
        exitCode = RunCheckFile(options->file, options->size, std::cout, std::cerr);
    });
}

}  // namespace keymill::cli
