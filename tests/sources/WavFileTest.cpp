/*
 * Tests WAV handling: header encoding, the minimum file size, the file-name check, ReadWav's
 * verdicts on valid and damaged files, and CheckWavFile. CheckWavFile fills a PAD from the low
 * bytes of the samples and has the analyzer rate the recording level. Test files come from
 * CanonicalWav wrapping raw data bytes; Put16 and Put32 then edit them in place at fixed header
 * offsets before they are written to a temporary directory. ReadWav skips the first second of data
 * (44100 bytes), and after any refusal its sample buffer is empty.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <functional>
#include <random>
#include <vector>

#include "keymaterial/PadAnalyzer.h"
#include "sources/WavFile.h"
#include "tests/support/SeededBytes.h"
#include "tests/support/TempDir.h"
#include "tests/support/WavFixtures.h"

namespace keymill {
namespace {

// Writes v little-endian at `at`, low byte first. For example, 0x11223344 becomes 44 33 22 11.
void Put32(std::vector<uint8_t>& b, std::size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) {
        b[at + i] = static_cast<uint8_t>(v >> (8 * i));
    }
}

// Two-byte little-endian counterpart of Put32.
void Put16(std::vector<uint8_t>& b, std::size_t at, uint16_t v) {
    b[at] = static_cast<uint8_t>(v);
    b[at + 1] = static_cast<uint8_t>(v >> 8);
}

using test::CanonicalWav;

// A chunk of `size` bytes inserted between "fmt " and "data", sizes kept right.
std::vector<uint8_t> WithChunkBeforeData(std::vector<uint8_t> file, std::size_t size) {
    // The bytes are all 'x' and carry no chunk header of their own, so they only push "data"
    // further back.
    std::vector<uint8_t> chunk(size, 'x');
    // Offset 36 is where "data" starts in a canonical file, just after the fmt chunk.
    file.insert(file.begin() + 36, chunk.begin(), chunk.end());
    // Only the RIFF size is rewritten. The data size field moves along with "data" and stays
    // correct.
    Put32(file, 4, static_cast<uint32_t>(file.size() - 8));
    return file;
}

int16_t SampleAt(const std::vector<uint8_t>& bytes, std::size_t offset) {
    // Rebuilds the signed 16-bit sample stored little-endian at `offset`.
    return static_cast<int16_t>(bytes[offset] | (bytes[offset + 1] << 8));
}

class WavFileTest : public ::testing::Test {
protected:
    std::filesystem::path Write(const std::vector<uint8_t>& bytes,
                                const std::string& name = "f.wav") {
        const auto path = dir_ / name;
        test::WriteBytes(path, bytes);
        return path;
    }

    test::TempDir dir_;
};

TEST(WavHeaderTest, EmptyRecordingHeaderBytes) {
    const uint8_t want[44] = {'R', 'I', 'F', 'F', 37, 0, 0, 0, 'W', 'A', 'V', 'E',
                              'f', 'm', 't', ' ', 16, 0, 0, 0, 1, 0, 1, 0,
                              0x22, 0x56, 0, 0, 0x44, 0xAC, 0, 0, 2, 0, 16, 0,
                              'd', 'a', 't', 'a', 0, 0, 0, 0};
    // The encoded empty-recording header must match the expected bytes exactly.
    WavHeaderBytes got = EncodeWavHeader(EmptyRecordingHeader());
    EXPECT_EQ(std::memcmp(got.data(), want, 44), 0);
}

// The expected size is 45 bytes, plus two bytes per sample for the count rounded up to a multiple
// of 22050, plus 44100 bytes for the first second. For example, 22051 samples round up to 44100
// samples, which is 88200 bytes.
TEST(WavHeaderTest, MinimumFileSizeNamedForAShortFile) {
    EXPECT_EQ(WavMinimumFileSize(1097728), 2249145);   // n = 1,102,500
    EXPECT_EQ(WavMinimumFileSize(3293184), 6659145);   // n = 3,307,500
    EXPECT_EQ(WavMinimumFileSize(22050), 45 + 44100 + 44100);
    EXPECT_EQ(WavMinimumFileSize(22051), 45 + 88200 + 44100);
}

TEST(WavHeaderTest, WavFileNamesInAnyCase) {
    // The ".wav" ending is matched in any case, even when it makes up the whole last name, as in
    // "/x/y/.wav".
    for (const char* name : {"a.wav", "B.WAV", "c.Wav", "/x/y/.wav", "d.tar.wAv"}) {
        EXPECT_TRUE(IsWavFileName(name)) << name;
    }
    // Refused: a longer extension, no dot, a ".wav" that is not at the end, or an empty name.
    for (const char* name : {"a.wave", "wav", "a.wav.bin", "a_wav", "dir.wav/file", ""}) {
        EXPECT_FALSE(IsWavFileName(name)) << name;
    }
}

TEST_F(WavFileTest, ReadsTheSamplesAfterTheFirstSecond) {
    constexpr int32_t kCount = 5000;
    // One second of data plus exactly kCount samples.
    std::vector<uint8_t> data = test::SeededBytes(11, 44100 + 2 * kCount);
    const auto path = Write(CanonicalWav(data));
    SecureSamples samples;  // holding stale samples, which the read replaces
    ASSERT_EQ(samples.Resize(3), 0);
    samples[0] = 1;
    samples[1] = 2;
    samples[2] = 3;
    ASSERT_EQ(ReadWav(path, samples, kCount), 0);
    // The three stale samples are gone, and the size is now kCount.
    ASSERT_EQ(samples.size(), static_cast<std::size_t>(kCount));
    for (std::size_t i = 0; i < samples.size(); ++i) {
        // Sample i is read from data offset 44100 + 2i.
        ASSERT_EQ(samples[i], SampleAt(data, 44100 + 2 * i)) << i;
    }
    // One sample more than the file holds after its first second.
    EXPECT_EQ(ReadWav(path, samples, kCount + 1), wav::kTooFewSamples);
    // A refusal leaves no samples behind, not even those of the earlier successful read.
    EXPECT_TRUE(samples.empty());
}

TEST_F(WavFileTest, Verdicts) {
    // The first second plus 1000 samples, every one 0x1111.
    const std::vector<uint8_t> good = CanonicalWav(std::vector<uint8_t>(44100 + 2 * 1000, 0x11));
    using Edit = std::function<void(std::vector<uint8_t>&)>;
    struct Case {
        const char* name;
        Edit edit;
        Status want;
    };
    // Each case edits a fresh copy of good. The expected codes show the order of the checks: a
    // wrong RIFF size on a stereo file gives kBadLength, so the lengths are checked before the
    // channel count.
    const Case cases[] = {
        {"canonical", [](auto&) {}, 0},
        {"not RIFF", [](auto& f) { f[0] = 'X'; }, wav::kNotAccepted},
        {"not WAVE", [](auto& f) { f[11] = 'X'; }, wav::kNotAccepted},
        {"no fmt chunk", [](auto& f) { f[12] = 'X'; }, wav::kNotAccepted},
        {"not PCM", [](auto& f) { Put16(f, 20, 3); }, wav::kNotAccepted},
        {"stereo", [](auto& f) { Put16(f, 22, 2); }, wav::kNotAccepted},
        {"44100 Hz", [](auto& f) { Put32(f, 24, 44100); }, wav::kNotAccepted},
        {"8 bit", [](auto& f) { Put16(f, 34, 8); }, wav::kNotAccepted},
        {"byte rate and block align are not looked at",
         [](auto& f) {
             // Byte rate at 28, block align at 32 and the fmt chunk size at 16 are all changed,
             // yet the file is still accepted. So the reader does not use the fmt size to find
             // "data".
             Put32(f, 28, 1);
             Put16(f, 32, 7);
             Put32(f, 16, 99);
         },
         0},
        {"RIFF size one too big", [](auto& f) { Put32(f, 4, static_cast<uint32_t>(f.size() - 7)); },
         wav::kBadLength},
        {"RIFF size wrong on a stereo file", [](auto& f) { Put32(f, 4, 5); Put16(f, 22, 2); },
         wav::kBadLength},
        {"data size one too small",
         [](auto& f) { Put32(f, 40, static_cast<uint32_t>(f.size() - 45)); }, wav::kBadLength},
        {"trailing pad byte, as the recorder writes it",
         [](auto& f) {
             // The RIFF size is kept in step, but the data size is not, so the data no longer
             // reaches the end of the file.
             f.push_back(0);
             Put32(f, 4, static_cast<uint32_t>(f.size() - 8));
         },
         wav::kBadLength},
        {"trailing chunk after the data",
         [](auto& f) {
             const uint8_t chunk[] = {'L', 'I', 'S', 'T', 4, 0, 0, 0, 'I', 'N', 'F', 'O'};
             // The RIFF size is updated for the extra chunk, but the data size is not; any bytes
             // after the data are refused.
             f.insert(f.end(), std::begin(chunk), std::end(chunk));
             Put32(f, 4, static_cast<uint32_t>(f.size() - 8));
         },
         wav::kBadLength},
        {"odd data size",
         [](auto& f) {
             // This time both sizes agree and the data size is odd, which is caught by its own
             // check.
             f.push_back(0);
             Put32(f, 4, static_cast<uint32_t>(f.size() - 8));
             Put32(f, 40, static_cast<uint32_t>(f.size() - 44));
         },
         wav::kOddDataSize},
        {"hostile data size", [](auto& f) { Put32(f, 40, 0xFFFFFFFFu); }, wav::kBadLength},
        {"no data chunk at all", [](auto& f) { f[36] = 'D'; }, wav::kNotAccepted},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<uint8_t> file = good;
        c.edit(file);
        SecureSamples samples;
        EXPECT_EQ(ReadWav(Write(file), samples, 1000), c.want);
        // Samples are filled, 1000 of them, only when the verdict is 0.
        EXPECT_EQ(samples.size(), c.want == 0 ? 1000u : 0u);
    }
}

TEST_F(WavFileTest, SizeRules) {
    SecureSamples samples;
    // Shorter than 32768 bytes: refused before any field is read, even a perfect header.
    std::vector<uint8_t> small = CanonicalWav(std::vector<uint8_t>(32767 - 44, 0));
    ASSERT_EQ(small.size(), 32767u);
    EXPECT_EQ(ReadWav(Write(small), samples, 0), wav::kNotAccepted);
    std::vector<uint8_t> smallest = CanonicalWav(std::vector<uint8_t>(32768 - 44, 0));
    // A 32768-byte file holds 32724 data bytes, short of the 44100-byte first second.
    EXPECT_EQ(ReadWav(Write(smallest), samples, 0), wav::kTooFewSamples);  // no full first second
    // Sizes agree and the data size is even, but it holds less than the lead-in and the samples.
    std::vector<uint8_t> shortData = CanonicalWav(std::vector<uint8_t>(44100 + 2 * 99, 0));
    // The data holds 99 samples after the first second: asking for 100 is refused, and asking for
    // 99 is accepted.
    EXPECT_EQ(ReadWav(Write(shortData), samples, 100), wav::kTooFewSamples);
    EXPECT_EQ(ReadWav(Write(shortData), samples, 99), 0);
    EXPECT_EQ(ReadWav(dir_ / "missing.wav", samples, 1), err::kFileNotFound);
    // A directory is refused with kPathFileAccess, not kFileNotFound.
    EXPECT_EQ(ReadWav(dir_.path(), samples, 1), err::kPathFileAccess);
}

TEST_F(WavFileTest, ChunksBeforeTheDataAreSkippedUpToPosition1000) {
    const std::vector<uint8_t> good = CanonicalWav(test::SeededBytes(5, 44100 + 2 * 10));
    SecureSamples samples;
    // "data" starting at offset 995 ends at the last byte the search may read (position 999).
    for (std::size_t extra : {2u, 26u, 959u}) {
        SCOPED_TRACE(extra);
        // The samples must match the unedited file's first sample after the first second, at 44 +
        // 44100, however far "data" moved.
        ASSERT_EQ(ReadWav(Write(WithChunkBeforeData(good, extra)), samples, 10), 0);
        EXPECT_EQ(samples[0], SampleAt(good, 44 + 44100));
        EXPECT_EQ(samples[9], SampleAt(good, 44 + 44100 + 18));
    }
    // One byte more than 959 moves "data" past the search limit, so the file is refused.
    EXPECT_EQ(ReadWav(Write(WithChunkBeforeData(good, 960)), samples, 10), wav::kNotAccepted);
}

TEST_F(WavFileTest, DamagedHeadersGiveAVerdictNeverAFault) {
    // Random bytes written over the first kilobyte, where every field and the
    // search for "data" live; the sanitizer builds catch any stray read.
    const std::vector<uint8_t> good = CanonicalWav(test::SeededBytes(8, 44100 + 2 * 100));
    // The fixed seed 4711 makes every run apply the same damage.
    std::mt19937 pick(4711);
    SecureSamples samples;
    const auto path = Write(good);
    // Only the head changes, so it is written over in place.
    std::fstream stream(path, std::ios::binary | std::ios::in | std::ios::out);
    for (int round = 0; round < 300; ++round) {
        // The head is copied again from good each round, so damage does not build up from round to
        // round.
        std::vector<uint8_t> head(good.begin(), good.begin() + 1024);
        const int edits = 1 + static_cast<int>(pick() % 8);
        for (int e = 0; e < edits; ++e) {
            head[pick() % head.size()] = static_cast<uint8_t>(pick());
        }
        if (round % 3 == 0) {
            // On every third round the RIFF size is restored, so the damage reaches the fields
            // that are checked after it.
            Put32(head, 4, static_cast<uint32_t>(good.size() - 8));  // get past the RIFF size
        }
        stream.seekp(0);
        stream.write(reinterpret_cast<const char*>(head.data()),
                     static_cast<std::streamsize>(head.size()));
        stream.flush();
        ASSERT_TRUE(stream.good());
        const Status s = ReadWav(path, samples, 100);
        // Only success or a code from -1 to -4 is allowed.
        ASSERT_TRUE(s == 0 || (s <= -1 && s >= -4)) << round << ": " << s;
        ASSERT_EQ(samples.size(), s == 0 ? 100u : 0u);
    }
}

// Samples whose low bytes are seeded random bytes; the high bytes cover
// 0..25 and 230..255 evenly (a well-levelled recording), or as `high` says.
// The first second is never used.
std::vector<uint8_t> SampleData(std::size_t count,
                                const std::function<uint8_t(std::size_t)>& high) {
    // Seed 77, so every call gets the same low bytes.
    return test::SampleData(test::SeededBytes(77, count), high);
}

using test::Levelled;

TEST_F(WavFileTest, CheckWavFileTakesTheLowBytesAndRatesTheLevel) {
    constexpr std::size_t kPad = 65536;
    cPADanalyzer analyzer;
    std::vector<uint8_t> pad(kPad, 0xEE);
    const std::vector<uint8_t> data = SampleData(kPad, Levelled);
    ASSERT_EQ(CheckWavFile(Write(CanonicalWav(data)), pad, analyzer), 0);
    EXPECT_EQ(analyzer.LevelFlag(), 0);
    for (std::size_t i = 0; i < kPad; ++i) {
        // PAD byte i is the low byte of sample i after the first second, at data offset 44100 +
        // 2i.
        ASSERT_EQ(pad[i], data[44100 + 2 * i]) << i;
    }

    struct Case {
        const char* name;
        uint8_t (*high)(std::size_t);
        int32_t level;
    };
    // High bytes that run through all 256 values give level flag 1. High bytes that alternate
    // between 0 and 255 give -1. Both are refused with kBadLevel.
    for (const Case& c :
         {Case{"overdriven", [](std::size_t i) { return static_cast<uint8_t>(i); }, 1},
          Case{"too quiet", [](std::size_t i) { return static_cast<uint8_t>(i % 2 ? 0 : 255); },
               -1}}) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(CheckWavFile(Write(CanonicalWav(SampleData(kPad, c.high))), pad, analyzer),
                  cPADanalyzer::kBadLevel);
        EXPECT_EQ(analyzer.LevelFlag(), c.level);
    }
}

TEST_F(WavFileTest, CheckWavFileRefusals) {
    cPADanalyzer analyzer;
    // The PAD asks for 1000 bytes, but the file below holds only 999 samples after its first
    // second.
    std::vector<uint8_t> pad(1000, 0xEE);
    const auto path = Write(CanonicalWav(std::vector<uint8_t>(44100 + 2 * 999, 0)));
    EXPECT_EQ(CheckWavFile(path, pad, analyzer), wav::kTooFewSamples);
    EXPECT_EQ(pad, std::vector<uint8_t>(1000, 0));  // left empty
    EXPECT_EQ(CheckWavFile(dir_ / "none.wav", pad, analyzer), err::kFileNotFound);
    // No PAD to fill: the analysis cannot run.
    EXPECT_EQ(CheckWavFile(path, std::span<uint8_t>(), analyzer), wav::kAnalysisFailed);
    // Silence: all low bytes 0 — the level is bad first.
    std::vector<uint8_t> silentPad(999);
    // A 999-byte PAD fits the file, so the read succeeds. The all-zero low bytes are then refused
    // on level.
    EXPECT_EQ(CheckWavFile(path, silentPad, analyzer), cPADanalyzer::kBadLevel);
}

}  // namespace
}  // namespace keymill
