/*
 * Implements the analyze command. ReadKeyFile loads a whole file into a SecureBuffer, and
 * RunAnalyze hands its bytes to cPADanalyzer and prints the analysis lines. Only when --report or
 * --histogram is given does it compute the quality figures for the printed report and the SVG
 * histogram. AddAnalyzeCommand collects the options and converts the paths from UTF-8 when its
 * callback runs.
 */
#include "app/cli/CmdAnalyze.h"

#include <CLI/CLI.hpp>
#include <iostream>
#include <memory>
#include <string>
#include <vector>

#include "app/QualityReportText.h"
#include "app/cli/AnalysisLines.h"
#include "app/cli/CliSupport.h"
#include "app/cli/Commands.h"
#include "app/cli/HistogramSvg.h"
#include "keymaterial/PadAnalyzer.h"
#include "keymaterial/QualityReport.h"
#include "platform/File.h"
#include "platform/Utf8Path.h"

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
    // The size is tested before any memory is taken, so an oversized file gives kOverflow with
    // nothing read.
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
        // On a failed read, the partly filled buffer is released before the error is returned.
        out.Release();
        return status;
    }
    // A file that shrank while being read is taken as far as it went.
    if (got < out.size()) {
        (void)out.Resize(got);
    }
    // The result of Close becomes the result of the whole read.
    return file.Close();
}

int RunAnalyze(const std::filesystem::path& file, std::ostream& out, std::ostream& err,
               const AnalyzeOptions& options) {
    SecureBuffer bytes;
    const Status status = ReadKeyFile(file, bytes);
    // Overflow gets its own message naming the limit, instead of the generic file message.
    if (status == err::kOverflow) {
        return ReportFailure(err, status,
                             "The file is larger than 2147483647 bytes and cannot be analysed.");
    }
    if (status != err::kOk) {
        return ReportFileFailure(err, status, file);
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
    // Without --report or --histogram, the quality figures are never computed.
    if (!options.report && options.histogram.empty()) {
        return 0;
    }
    const QualityFigures figures = ReportOf(bytes.span());
    if (options.report) {
        PrintQualityReport(figures, out);
    }
    if (!options.histogram.empty()) {
        // HistogramGuides takes texts from the catalogue `english`, so the catalogue is prepared
        // and filled first.
        C_LANGUAGE english;
        english.Prepare(0x0409);
        english.Fill();
        const std::vector<HistogramGuide> guides = HistogramGuides(analyzer, english);
        const std::string svg =
            HistogramSvg(Utf8FromPath(file.filename()), figures.length, figures.counts, guides);
        // The SVG text is written as raw bytes; `force` decides whether an existing picture is
        // replaced.
        const Status written = WriteOutputFile(
            options.histogram,
            std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(svg.data()), svg.size()),
            options.force);
        if (written != err::kOk) {
            return ReportFileFailure(err, written, options.histogram);
        }
    }
    return 0;
}

void AddAnalyzeCommand(CLI::App& app, int& exitCode) {
    CLI::App* cmd =
        app.add_subcommand("analyze", "Statistics and verdicts for the bytes of a file");
    auto file = std::make_shared<std::string>();
    auto options = std::make_shared<AnalyzeOptions>();
    auto histogram = std::make_shared<std::string>();
    cmd->add_option("FILE", *file, "File to analyse")->required();
    cmd->add_flag("--report", options->report,
                  "Also print the quality report: entropy, chi-square, mean, Monte Carlo pi, "
                  "serial correlation, FIPS 140-2 blocks and min-entropy");
    cmd->add_option("--histogram", *histogram, "Also write the byte histogram as an SVG picture");
    cmd->add_flag("--force", options->force, "Replace an existing picture");
    cmd->callback([file, options, histogram, &exitCode] {
        // The histogram path is held as a string during parsing and converted from UTF-8 only
        // here, after the parser has filled it.
        options->histogram = PathFromUtf8(*histogram);
        exitCode = RunAnalyze(PathFromUtf8(*file), std::cout, std::cerr, *options);
    });
}

}  // namespace keymill::cli
