#include "app/cli/CmdAnalyze.h"

#include <CLI/CLI.hpp>

#include <iostream>
#include <memory>
#include <string>

#include "app/cli/AnalysisLines.h"
#include "app/cli/CliSupport.h"
#include "app/cli/Commands.h"
#include "keymaterial/PadAnalyzer.h"
#include "platform/File.h"

namespace keymill::cli {

Status ReadKeyFile(const std::filesystem::path& path, SecureBuffer& out) {
    File file;
    Status status = file.Open(path, FileMode::kRead);
    if (status != err::kOk) {
        return status;
    }
    int64_t size = 0;
    status = file.Size(size);
    if (status != err::kOk) {
        return status;
    }
    if (size > kMaxKeyFileSize) {
        return err::kOverflow;
    }
    status = out.Resize(static_cast<std::size_t>(size));
    if (status != err::kOk) {
        return status;
    }
    std::size_t got = 0;
    status = file.Read(out.span(), got);
    if (status != err::kOk) {
        out.Release();
        return status;
    }
    // A file that shrank while being read is taken as far as it went.
    if (got < out.size()) {
        (void)out.Resize(got);
    }
    return file.Close();
}

int RunAnalyze(const std::filesystem::path& file, std::ostream& out, std::ostream& err) {
    SecureBuffer bytes;
    const Status status = ReadKeyFile(file, bytes);
    if (status == err::kOverflow) {
        return ReportFailure(err, status,
                             "The file is larger than 2147483647 bytes and cannot be analysed.");
    }
    if (status != err::kOk) {
        return ReportFailure(err, status);
    }
    if (bytes.empty()) {
        return ReportFailure(err, err::kInputPastEnd,
                             "The file is empty: there are no bytes to analyse.");
    }
    cPADanalyzer analyzer;
    const Status analysed = analyzer.Analyze(bytes.span());
    if (analysed != err::kOk) {
        return ReportFailure(err, analysed);
    }
    PrintAnalysis(analyzer, out);
    return 0;
}

void AddAnalyzeCommand(CLI::App& app, int& exitCode) {
    CLI::App* cmd =
        app.add_subcommand("analyze", "Statistics and verdicts for the bytes of a file");
    auto file = std::make_shared<std::string>();
    cmd->add_option("FILE", *file, "File to analyse")->required();
    cmd->callback([file, &exitCode] { exitCode = RunAnalyze(*file, std::cout, std::cerr); });
}

}  // namespace keymill::cli
