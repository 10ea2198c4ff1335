// keymill-sample-media run as a user runs it: options are never taken for the
// name of the file to write.

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "tests/support/TempDir.h"

namespace keymill::test {
namespace {

// Runs the tool through the shell with output redirected into out.txt and err.txt in the current
// folder; returns the exit code, or -1 when the process did not exit normally.
int RunTool(const std::string& args) {
    const std::string command = std::string(SAMPLE_MEDIA) + " " + args + " >out.txt 2>err.txt";
    const int status = std::system(command.c_str());
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

std::string Text(const std::filesystem::path& path) {
    const std::vector<uint8_t> bytes = ReadBytes(path);
    return std::string(bytes.begin(), bytes.end());
}

TEST(SampleMedia, OptionsAreNoFileNames) {
    TempDir dir;
    // The redirect files, and any file the tool wrongly writes, land inside dir.
    ScopedCurrentDir inside(dir.path());
    EXPECT_EQ(RunTool("--help"), 0);
    EXPECT_NE(Text(dir / "out.txt").find("usage: keymill-sample-media PATH"), std::string::npos);
    EXPECT_EQ(RunTool("-h"), 0);
    EXPECT_EQ(RunTool("--bogus"), 2);
    EXPECT_NE(Text(dir / "err.txt").find("unknown option '--bogus'"), std::string::npos);
    // Only the two redirect files exist, so none of "--help", "-h" or "--bogus" was taken as a
    // file to write.
    EXPECT_EQ(ListNames(dir.path()), (std::vector<std::string>{"err.txt", "out.txt"}));

    EXPECT_EQ(RunTool("sample.wav 1"), 0);
    // 44-byte header plus 22050 two-byte samples: 44 + 2 × 22050 = 44144 bytes.
    EXPECT_EQ(ReadBytes(dir / "sample.wav").size(), 44u + 2u * 22050u);
}

}  // namespace
}  // namespace keymill::test
