/*
 * Tests RunAnalyze and the analyze command: the key=value figure lines printed for a file, the
 * optional quality report, the SVG histogram, and the exit codes and messages for files that
 * cannot be read. Fixed inputs keep every figure predictable. Ramps and the 51,200-byte counter
 * have perfectly flat histograms, and SeededBytes gives the same pseudo-random bytes on every run.
 * Outcome collects the exit code, standard output and standard error of one RunAnalyze call, so a
 * test can compare all three; figures go to the output stream and messages to the error stream.
 */
#include <gtest/gtest.h>

#include <CLI/CLI.hpp>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "app/cli/AnalysisLines.h"
#include "app/cli/CmdAnalyze.h"
#include "app/cli/Commands.h"
#include "tests/support/SeededBytes.h"
#include "tests/support/TempDir.h"

namespace keymill::cli {
namespace {

using test::SeededBytes;
using test::TempDir;
using test::WriteBytes;

// 0, 1, ..., 255 ten times over: a flat histogram with tiny steps.
std::vector<uint8_t> Ramps() {
    // 2560 bytes run through all 256 values ten times, so every count is 10 and the expected count
    // 2560/256 is also 10.
    std::vector<uint8_t> bytes(2560);
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        bytes[i] = static_cast<uint8_t>(i);
    }
    return bytes;
}

struct Outcome {
    int code;
    std::string out;
    std::string err;
};

Outcome Analyze(const std::filesystem::path& file) {
    std::ostringstream out, err;
    const int code = RunAnalyze(file, out, err);
    return {code, out.str(), err.str()};
}

TEST(CmdAnalyze, PrintsFiguresAndVerdicts) {
    TempDir dir;
    WriteBytes(dir / "ramps", Ramps());
    const Outcome o = Analyze(dir / "ramps");
    EXPECT_EQ(o.code, 0);  // whatever the verdicts
    EXPECT_EQ(o.err, "");
    // meanDelta: 19 steps of 255 (up the ramps and down at 9 joins) over 2560 bytes.
    EXPECT_EQ(o.out,
              "length=2560\n"
              "expected=10\n"
              "mean=127.500000\n"
              "minCount=10\n"
              "maxCount=10\n"
              "meanDelta=1.892578\n"
              "meanDeviation=0.000000\n"
              "final=-13\n"
              "preliminary=-13\n");
}

TEST(CmdAnalyze, RandomPadPassesBothVerdicts) {
    TempDir dir;
    // 1,097,728 bytes spread over 256 values give the expected count of 4288 checked below.
    WriteBytes(dir / "PAD", SeededBytes(77, 1097728));
    const Outcome o = Analyze(dir / "PAD");
    EXPECT_EQ(o.code, 0);
    EXPECT_NE(o.out.find("length=1097728\nexpected=4288\nmean=127."), std::string::npos) << o.out;
    EXPECT_NE(o.out.find("\nfinal=0\npreliminary=0\n"), std::string::npos) << o.out;
}

TEST(CmdAnalyze, PrintAnalysisMatchesTheAnalyzer) {
    cPADanalyzer analyzer;
    // Analyze's return of 0 is checked separately from the final and preliminary figures, which
    // are -11 for these three bytes.
    ASSERT_EQ(analyzer.Analyze(std::vector<uint8_t>{0, 255, 255}), 0);
    std::ostringstream out;
    PrintAnalysis(analyzer, out);
    // For three bytes, the mean is (0+255+255)/3 = 170 and no value occurs more than twice.
    // meanDelta is one step of 255 over three bytes, 85, and the expected count 3/256 comes out as
    // 0.
    EXPECT_EQ(out.str(),
              "length=3\n"
              "expected=0\n"
              "mean=170.000000\n"
              "minCount=0\n"
              "maxCount=2\n"
              "meanDelta=85.000000\n"
              "meanDeviation=0.011719\n"
              "final=-11\n"
              "preliminary=-11\n");
}

TEST(CmdAnalyze, FilesThatCannotBeAnalysed) {
    TempDir dir;
    WriteBytes(dir / "empty", std::vector<uint8_t>{});
    {
        // Sparse: takes no disk space, and is refused before anything is read.
        std::ofstream(dir / "huge").put('x');
        // 2^31 is 2,147,483,648, one byte over the 2,147,483,647 limit named in the message.
        std::filesystem::resize_file(dir / "huge", uint64_t{1} << 31);
    }
    struct Case {
        std::filesystem::path file;
        std::string message;
    };
    // A directory passed as the file gives the access error rather than file-not-found.
    const Case cases[] = {
        {dir / "missing", "keymill-cli: File not found: " + (dir / "missing").string() + "\n"},
        {dir / "empty", "keymill-cli: The file is empty: there are no bytes to analyse.\n"},
        {dir / "huge",
         "keymill-cli: The file is larger than 2147483647 bytes and cannot be analysed.\n"},
        {dir.path(), "keymill-cli: Path/file access error: " + dir.path().string() + "\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file.string());
        const Outcome o = Analyze(c.file);
        // Each refusal exits 1 and prints no figures at all.
        EXPECT_EQ(o.code, 1);
        EXPECT_EQ(o.out, "");
        EXPECT_EQ(o.err, c.message);
    }
}

TEST(CmdAnalyze, CommandLine) {
    TempDir dir;
    WriteBytes(dir / "ramps", Ramps());
    for (const auto& [file, code] : {std::pair{dir / "ramps", 0}, std::pair{dir / "missing", 1}}) {
        CLI::App app;
        int exitCode = -1;
        AddAnalyzeCommand(app, exitCode);
        std::vector<std::string> args = {"analyze", file.string()};
        std::reverse(args.begin(), args.end());  // CLI11 takes them last to first
        // The command writes to the process's own stdout and stderr, so those are captured instead
        // of being passed in as streams.
        testing::internal::CaptureStdout();
        testing::internal::CaptureStderr();
        app.parse(args);
        const std::string out = testing::internal::GetCapturedStdout();
        testing::internal::GetCapturedStderr();
        EXPECT_EQ(exitCode, code);
        // Figures appear on standard output only when the command succeeds.
        EXPECT_EQ(out.empty(), code != 0);
    }
}

// 0, 1, ..., 255 two hundred times: FIPS blocks, Monte Carlo groups and a
// defined serial correlation; the figures come from tools/quality_reference.py.
TEST(CmdAnalyze, ReportLinesFollowTheAnalysis) {
    TempDir dir;
    // 51,200 bytes are 200 full runs of 0 to 255, so every value occurs 200 times. That gives an
    // entropy of exactly 8 bits and a chi-square of 0.
    std::vector<uint8_t> counter(51200);
    for (std::size_t i = 0; i < counter.size(); ++i) {
        counter[i] = static_cast<uint8_t>(i);
    }
    WriteBytes(dir / "counter", counter);
    std::ostringstream out, err;
    AnalyzeOptions options;
    options.report = true;
    EXPECT_EQ(RunAnalyze(dir / "counter", out, err, options), 0);
    const std::string text = out.str();
    // The report starts at its first key; everything before it is the ordinary figure block, which
    // must begin with the length line.
    const std::size_t report = text.find("entropyBitsPerByte=");
    ASSERT_NE(report, std::string::npos) << text;
    EXPECT_EQ(text.substr(0, report).find("length=51200\n"), 0u);
    // 20 FIPS 140 blocks are the whole 2,500-byte blocks that fit in 51,200 bytes (20.48 of them).
    EXPECT_EQ(text.substr(report),
              "entropyBitsPerByte=8.000000\n"
              "chiSquare=0.000000\n"
              "chiSquarePercent=100.000000\n"
              "arithmeticMean=127.500000\n"
              "monteCarloPi=2.843549\n"
              "monteCarloErrorPercent=9.487038\n"
              "serialCorrelation=0.976654\n"
              "fips140Blocks=20\n"
              "fips140Failed=13\n"
              "minEntropyBitsPerByte=7.759019\n");
}

TEST(CmdAnalyze, ReportRealsKeepSixSignificantDigits) {
    QualityFigures f;
    // A tiny value keeps six significant digits, 0.000123457, where six fixed decimals would show
    // only 0.000123; the larger chi-square 243.928483 keeps its six decimals.
    f.chiSquarePercent = 0.000123456789;
    f.serialCorrelation = -0.000515723;
    f.monteCarloErrorPercent = 0.0236101;
    f.chiSquare = 243.928483;
    std::ostringstream out;
    PrintQualityReport(f, out);
    const std::string text = out.str();
    EXPECT_NE(text.find("chiSquarePercent=0.000123457\n"), std::string::npos) << text;
    EXPECT_NE(text.find("serialCorrelation=-0.000515723\n"), std::string::npos) << text;
    EXPECT_NE(text.find("monteCarloErrorPercent=0.0236101\n"), std::string::npos) << text;
    EXPECT_NE(text.find("chiSquare=243.928483\n"), std::string::npos) << text;
    // A NaN value is printed as the word undefined instead of a number.
    f.serialCorrelation = std::nan("");
    std::ostringstream undefined;
    PrintQualityReport(f, undefined);
    EXPECT_NE(undefined.str().find("serialCorrelation=undefined\n"), std::string::npos);
}

std::size_t Occurrences(const std::string& text, const std::string& what) {
    std::size_t n = 0;
    // Searching again from at + 1 also counts overlapping matches, so "aa" occurs twice in "aaa".
    for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) {
        ++n;
    }
    return n;
}

TEST(CmdAnalyze, HistogramIsAWellFormedPicture) {
#ifdef _WIN32
    GTEST_SKIP() << "Linux only: <, > and \" cannot stand in a Windows file name";
#endif
    TempDir dir;
    // A name with XML's special characters and a byte that is not UTF-8.
    const std::string name = "a&b<c>\"d\xff";
    WriteBytes(dir / name, SeededBytes(5, 300000));
    std::ostringstream out, err;
    AnalyzeOptions options;
    options.histogram = dir / "h.svg";
    ASSERT_EQ(RunAnalyze(dir / name, out, err, options), 0) << err.str();
    EXPECT_EQ(out.str().find("entropyBitsPerByte"), std::string::npos);  // no --report
    const std::vector<uint8_t> bytes = test::ReadBytes(dir / "h.svg");
    const std::string svg(bytes.begin(), bytes.end());
    // Exactly 256 rectangles with an x attribute, as many as there are byte values.
    EXPECT_EQ(Occurrences(svg, "<rect x="), 256u);
    // The file name in the title is XML-escaped, and its non-UTF-8 byte becomes the replacement
    // character; the size uses thousands separators.
    EXPECT_NE(svg.find("Byte histogram of a&amp;b&lt;c&gt;&quot;d\xEF\xBF\xBD (300,000 bytes)"),
              std::string::npos);
    // The expected count 1172 as a solid line, the final check's limit dashed.
    EXPECT_NE(svg.find("expected count (E): 1172.0"), std::string::npos);
    EXPECT_NE(svg.find("final check: highest count allowed"), std::string::npos);
    // 4688.0 is four times the expected count; 300,000/256 is 1171.875, shown as 1172.0.
    EXPECT_NE(svg.find("(4E): 4688.0 (above the picture)"), std::string::npos);
    // xmllint must be installed. std::system returns 0 only when it exits successfully, and 2>&1
    // routes its complaints into the test log.
    const std::string check = "xmllint --noout '" + (dir / "h.svg").string() + "' 2>&1";
    EXPECT_EQ(std::system(check.c_str()), 0) << "xmllint (libxml2-utils) must accept the picture";

    // An existing picture is kept unless forced.
    test::WriteText(dir / "old.svg", "mine");
    options.histogram = dir / "old.svg";
    std::ostringstream out2, err2;
    EXPECT_EQ(RunAnalyze(dir / name, out2, err2, options), 1);
    EXPECT_NE(err2.str().find(" exists; use --force\n"), std::string::npos) << err2.str();
    // The unforced run left the four bytes of "mine" in place.
    EXPECT_EQ(test::ReadBytes(dir / "old.svg").size(), 4u);
    options.force = true;
    std::ostringstream out3, err3;
    EXPECT_EQ(RunAnalyze(dir / name, out3, err3, options), 0);
    // With force set, the new picture overwrites old.svg.
    EXPECT_GT(test::ReadBytes(dir / "old.svg").size(), 4u);
}

}  // namespace
}  // namespace keymill::cli
