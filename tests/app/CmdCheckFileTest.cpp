#include <gtest/gtest.h>
#ifndef _WIN32
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

#include <sstream>
#include <vector>

#include "app/cli/CmdCheckFile.h"
#include "sources/WavFile.h"
#ifndef _WIN32
#include "tests/support/FifoFile.h"
#endif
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

TEST(CmdCheckFile, VerdictsExitZeroAndFilesNotAssessedExitOne) {
    test::TempDir dir;
    test::WriteBytes(dir / "short.bin", test::SeededBytes(4, kPad - 1));
    test::WriteBytes(dir / "zeros.bin", std::vector<uint8_t>(kPad, 0));
    test::WriteBytes(dir / "QUIET.WAV", QuietWav(kPad));
    test::WriteBytes(dir / "empty.bin", std::vector<uint8_t>{});
    std::filesystem::create_directory(dir / "folder.bin");
#ifndef _WIN32
    // Links and pipes in the file system are POSIX things.
    std::filesystem::create_symlink("nowhere.bin", dir / "dangling.bin");
    test::FifoFile fifo(dir / "pipe.bin");
    ASSERT_TRUE(fifo.ok());
#endif
    // The raw-file rules do not apply to a WAV name: the same bytes are not a WAV file.
    test::WriteBytes(dir / "random.wav", test::SeededBytes(4, 2 * kPad));
    struct Case {
        const char* file;
        std::string start;
        bool analysed;
    };
    // An assessment that ran exits 0 whatever its verdict; a file that could
    // not be read, or was too short to assess, exits 1.
    std::vector<Case> cases = {Case{"zeros.bin", "status=-11\nlevelFlag=0\nlength=65536\n", true},
                               Case{"QUIET.WAV", "status=-10\nlevelFlag=-1\nlength=65536\n", true},
                               Case{"short.bin", "status=-4\nlevelFlag=0\n", false},
                               Case{"empty.bin", "status=-4\nlevelFlag=0\n", false},
                               Case{"missing.bin", "status=53\nlevelFlag=0\n", false},
                               Case{"folder.bin", "status=75\nlevelFlag=0\n", false},
                               Case{"random.wav", "status=-1\nlevelFlag=0\n", false}};
#ifndef _WIN32
    cases.push_back(Case{"dangling.bin", "status=53\nlevelFlag=0\n", false});
    cases.push_back(Case{"pipe.bin", "status=75\nlevelFlag=0\n", false});
#endif
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        Output o = Check(dir / c.file, kPad);
        EXPECT_EQ(o.exit, c.analysed ? 0 : 1);
        EXPECT_EQ(o.out.rfind(c.start, 0), 0u) << o.out;
        EXPECT_EQ(o.out.find("final=") != std::string::npos, c.analysed) << o.out;
    }
}

TEST(CmdCheckFile, ASmallFileIsRefusedBeforeTheLargestPadIsAllocated) {
#ifdef _WIN32
    GTEST_SKIP() << "Linux only: measures a forked child's peak memory";
#else
    test::TempDir dir;
    test::WriteBytes(dir / "small.bin", test::SeededBytes(4, 8192));
    test::WriteBytes(dir / "small.wav", QuietWav(kPad));
    // In a child of its own, so that its peak memory is its own.
    for (const char* name : {"small.bin", "small.wav"}) {
        SCOPED_TRACE(name);
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            Output o = Check(dir / name, 2147483647);
            struct rusage usage {};
            ::getrusage(RUSAGE_SELF, &usage);
            // ru_maxrss is in KiB: under half a gigabyte means the 2 GiB were never touched.
            const bool small = usage.ru_maxrss < 512 * 1024;
            ::_exit(o.exit == 1 && o.out == "status=-4\nlevelFlag=0\n" && small ? 0 : 1);
        }
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    }
#endif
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
