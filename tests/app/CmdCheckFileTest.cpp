#include "app/cli/CmdCheckFile.h"

#include <gtest/gtest.h>

#include <sstream>
#include <vector>

#include "sources/WavFile.h"
#include "tests/support/SeededBytes.h"
#include "tests/support/TempDir.h"

namespace keymill::cli {
namespace {

constexpr int64_t kPad = 65536;

struct Output {
    int exit = -1;
    std::string out;
    std::string err;
};

Output Check(const std::filesystem::path& file, int64_t size) {
    std::ostringstream out;
    std::ostringstream err;
    Output o;
    o.exit = RunCheckFile(file, size, out, err);
    o.out = out.str();
    o.err = err.str();
    return o;
}

// A WAV recording of `count` samples after the first second whose high bytes
// are only 0 and 255: a far too quiet input.
std::vector<uint8_t> QuietWav(std::size_t count) {
    std::vector<uint8_t> data(44100 + 2 * count);
    const std::vector<uint8_t> low = test::SeededBytes(9, count);
    for (std::size_t i = 0; i < count; ++i) {
        data[44100 + 2 * i] = low[i];
        data[44100 + 2 * i + 1] = i % 2 ? 0 : 255;
    }
    WavHeader h = EmptyRecordingHeader();
    h.dataSize = static_cast<uint32_t>(data.size());
    h.riffSize = h.dataSize + 36;
    const WavHeaderBytes head = EncodeWavHeader(h);
    data.insert(data.begin(), head.begin(), head.end());
    return data;
}

TEST(CmdCheckFile, RandomFileAcceptedWithTheAnalysisLines) {
    test::TempDir dir;
    test::WriteBytes(dir / "random.bin", test::SeededBytes(4, kPad));
    Output o = Check(dir / "random.bin", kPad);
    EXPECT_EQ(o.exit, 0);
    EXPECT_EQ(o.out.rfind("status=0\nlevelFlag=0\nlength=65536\nexpected=256\n", 0), 0u) << o.out;
    EXPECT_NE(o.out.find("final=0\n"), std::string::npos);
}

TEST(CmdCheckFile, RefusalsStillExitZero) {
    test::TempDir dir;
    test::WriteBytes(dir / "short.bin", test::SeededBytes(4, kPad - 1));
    test::WriteBytes(dir / "zeros.bin", std::vector<uint8_t>(kPad, 0));
    test::WriteBytes(dir / "QUIET.WAV", QuietWav(kPad));
    struct Case {
        const char* file;
        std::string start;
        bool analysed;
    };
    for (const Case& c : {Case{"short.bin", "status=-4\nlevelFlag=0\n", false},
                          Case{"missing.bin", "status=53\nlevelFlag=0\n", false},
                          Case{"zeros.bin", "status=-11\nlevelFlag=0\nlength=65536\n", true},
                          Case{"QUIET.WAV", "status=-10\nlevelFlag=-1\nlength=65536\n", true}}) {
        SCOPED_TRACE(c.file);
        Output o = Check(dir / c.file, kPad);
        EXPECT_EQ(o.exit, 0);
        EXPECT_EQ(o.out.rfind(c.start, 0), 0u) << o.out;
        EXPECT_EQ(o.out.find("final=") != std::string::npos, c.analysed) << o.out;
    }
    // The raw-file rules do not apply to a WAV name: the same bytes are not a WAV file.
    test::WriteBytes(dir / "random.wav", test::SeededBytes(4, 2 * kPad));
    EXPECT_EQ(Check(dir / "random.wav", kPad).out, "status=-1\nlevelFlag=0\n");
}

TEST(CmdCheckFile, SizeOutOfRange) {
    test::TempDir dir;
    for (int64_t size : {int64_t{0}, int64_t{-5}, int64_t{2147483648}}) {
        Output o = Check(dir / "x.bin", size);
        EXPECT_EQ(o.exit, 1);
        EXPECT_TRUE(o.out.empty());
        EXPECT_FALSE(o.err.empty());
    }
}

}  // namespace
}  // namespace keymill::cli
