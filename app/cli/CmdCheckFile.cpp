#include "app/cli/CmdCheckFile.h"

#include <CLI/CLI.hpp>
#include <iostream>
#include <memory>
#include <string>

#include "app/cli/AnalysisLines.h"
#include "app/cli/CliSupport.h"
#include "app/cli/Commands.h"
#include "keymaterial/PadAnalyzer.h"
#include "platform/File.h"
#include "platform/SecureBuffer.h"
#include "platform/Utf8Path.h"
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
    const bool wav = IsWavFileName(file);
    // The file is looked at before the PAD's memory is taken: a file that
    // cannot be read, or is too short for the size asked, gets its verdict
    // without gigabytes being allocated first.
    Status status = err::kOk;
    {
        File probe;
        int64_t fileSize = 0;
        status = probe.Open(file, FileMode::kRead);
        if (status == err::kOk) {
            status = probe.Size(fileSize);
        }
        if (status == err::kOk && wav) {
            // The header's verdict alone (no samples asked for, so an accepted
            // header ends in "nothing to analyse").
            cPADanalyzer headerOnly;
            status = CheckWavFile(file, {}, headerOnly);
            if (status == wav::kAnalysisFailed) {
                status = err::kOk;
            }
            // The data cannot be longer than the file past a 44-byte header.
            if (status == err::kOk && fileSize - 44 < wav::kLeadInBytes + 2 * size) {
                status = wav::kTooFewSamples;
            }
        } else if (status == err::kOk && fileSize < size) {
            status = randomfile::kTooSmall;
        }
    }
    cPADanalyzer analyzer;
    if (status == err::kOk) {
        SecureBuffer pad;
        if (Status s = pad.Resize(static_cast<std::size_t>(size)); s != err::kOk) {
            return ReportFailure(err, s);
        }
        status = wav ? CheckWavFile(file, pad.span(), analyzer)
                     : CheckRandomFile(file, pad.span(), analyzer);
    }
    out << "status=" << status << '\n';
    out << "levelFlag=" << analyzer.LevelFlag() << '\n';
    if (AnalysisRan(status)) {
        PrintAnalysis(analyzer, out);
        return 0;
    }
    // Nothing was assessed: the file could not be read or was too short.
    return 1;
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
    cmd->footer("Exit code 0 when the file was assessed (status= gives the verdict), 1 when it "
                "could not be read or was too short to assess.");
    cmd->callback([options, &exitCode] {
        exitCode = RunCheckFile(PathFromUtf8(options->file), options->size, std::cout, std::cerr);
    });
}

}  // namespace keymill::cli
