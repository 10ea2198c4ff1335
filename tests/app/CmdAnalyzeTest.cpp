#include <gtest/gtest.h>

#include <CLI/CLI.hpp>

#include <algorithm>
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
    WriteBytes(dir / "PAD", SeededBytes(77, 1097728));
    const Outcome o = Analyze(dir / "PAD");
    EXPECT_EQ(o.code, 0);
    EXPECT_NE(o.out.find("length=1097728\nexpected=4288\nmean=127."), std::string::npos) << o.out;
    EXPECT_NE(o.out.find("\nfinal=0\npreliminary=0\n"), std::string::npos) << o.out;
}

TEST(CmdAnalyze, PrintAnalysisMatchesTheAnalyzer) {
    cPADanalyzer analyzer;
    ASSERT_EQ(analyzer.Analyze(std::vector<uint8_t>{0, 255, 255}), 0);
    std::ostringstream out;
    PrintAnalysis(analyzer, out);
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
        std::filesystem::resize_file(dir / "huge", uint64_t{1} << 31);
    }
    struct Case {
        std::filesystem::path file;
        std::string message;
    };
    const Case cases[] = {
        {dir / "missing", "File not found\n"},
        {dir / "empty", "The file is empty: there are no bytes to analyse.\n"},
        {dir / "huge", "The file is larger than 2147483647 bytes and cannot be analysed.\n"},
        {dir.path(), "Path/file access error\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file.string());
        const Outcome o = Analyze(c.file);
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
        testing::internal::CaptureStdout();
        testing::internal::CaptureStderr();
        app.parse(args);
        const std::string out = testing::internal::GetCapturedStdout();
        testing::internal::GetCapturedStderr();
        EXPECT_EQ(exitCode, code);
        EXPECT_EQ(out.empty(), code != 0);
    }
}

}  // namespace
}  // namespace keymill::cli
