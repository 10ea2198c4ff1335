/*
 * Tests the pad engine C_VEL_SC_ENGINE. The engine loads a PAD file into working memory and
 * derives an 8-byte identifier from it, then derives an 8-byte check value from a 64-byte
 * passphrase block against that loaded image. LiteralEngine re-derives both values byte by byte
 * from the same pad, and the engine's outputs are held against it; the known-answer test pins
 * outputs for seeded pads. The fixture allocates working memory before each test, and the call
 * order is LoadPad, then SetPassphrase, then CheckValue, which gives a value only while a pad is
 * loaded. Other tests cover refused and failed loads, clamping of the passphrase length, cutting
 * and padding of the block, and the clearing of internal buffers.
 */
#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <string>
#include <vector>

#include "keymaterial/HexText.h"
#include "keymaterial/VelScEngine.h"
#include "tests/support/HostFixtures.h"
#include "tests/support/SeededBytes.h"
#include "tests/support/TempDir.h"

namespace keymill {
namespace {

using test::SeededPad;
using test::TempDir;
using test::WriteBytes;

// Only the first kPad bytes of a pad file count; a shorter file is refused, as the short-file test
// shows.
constexpr std::size_t kPad = C_VEL_SC_ENGINE::kPadSize;

// The derivations written out step by step, one byte read at a time, with
// none of the engine's shortcuts (word-wide XOR, byte sums in lanes); slow, but
// plainly right, so the engine's fast version is held against it.
class LiteralEngine {
public:
    // Copies the first kPad bytes only, so pad must hold at least that many; trailing bytes are
    // ignored, as the engine ignores them in a longer file.
    explicit LiteralEngine(const std::vector<uint8_t>& pad) : a_(pad.begin(), pad.begin() + kPad) {}

    // Works in two phases: a fold of 64 pad slices into f_[0..63], then two passes over the whole
    // pad that sum bytes gathered through eight moving pointers; the identifier is the low byte of
    // each of the eight sums.
    PadId Id() {
        f_.fill(0);
        // The running XOR starts from pad byte 31 and carries from slice to slice, so f_[j] is
        // that byte XOR every byte of slices 0..j; byte 31 also lies in slice 0, so it cancels out
        // of every fold byte here and reaches the identifier through the summing passes.
        uint8_t s = a_[31];
        for (std::size_t j = 0; j < 64; ++j) {
            // Slice j runs from byte 51456*j up to but not including 51456*(j+1); the 64 slices
            // follow one another from byte 0.
            for (std::size_t i = 51456 * j; i < 51456 * (j + 1); ++i) {
                s ^= a_[i];
            }
            f_[j] = s;
        }
        std::array<uint32_t, 8> values{};
        for (int k = 0; k < 2; ++k) {
            uint32_t sum[4] = {};
            for (uint32_t t = 0; t < kPad; ++t) {
                // At t = 0 and every 8097 bytes after, one 80-byte round refreshes f_ and the
                // eight pointers are re-seeded from f_[64..79], so each pointer walks forward at
                // most 8097 bytes from a fresh start.
                if (t % 8097 == 0) {
                    Round(80);
                    for (uint32_t e = 0; e < 8; ++e) {
                        // Each pointer is a big-endian pair of f_ bytes plus a fixed base and a
                        // step per pointer; e.g. e = 1 with f_[66] = 0x01 and f_[67] = 0x02 gives
                        // 256 + 2 + 2195456 + 73632 = 2269346.
                        p_[e] = 256u * f_[64 + 2 * e] + f_[65 + 2 * e] + 2195456u + 73632u * e;
                    }
                }
                // The XOR chain grows by two pad bytes per lane, so sum[0] adds bytes mixed
                // through the first two pointers and sum[3] through all eight; the sums wrap
                // modulo 2^32.
                uint8_t v = a_[t] ^ a_[p_[0]] ^ a_[p_[1]];
                sum[0] += v;
                v = v ^ a_[p_[2]] ^ a_[p_[3]];
                sum[1] += v;
                v = v ^ a_[p_[4]] ^ a_[p_[5]];
                sum[2] += v;
                v = v ^ a_[p_[6]] ^ a_[p_[7]];
                sum[3] += v;
                // All eight pointers step forward together after every byte, in step with t.
                for (uint32_t& pe : p_) {
                    ++pe;
                }
            }
            // Pass k fills values[4k..4k+3]; f_ is not reset between passes, so the second pass
            // starts from the state the first left and gives different sums.
            for (int i = 0; i < 4; ++i) {
                values[4 * k + i] = sum[i];
            }
        }
        PadId id{};
        for (int i = 0; i < 8; ++i) {
            // Only the low byte of each sum survives; e.g. a sum of 0x0001A3F7 gives 0xF7.
            id[i] = static_cast<uint8_t>(values[i] & 0xFF);
        }
        return id;
    }

    // The block becomes f_[0..63] with f_[64..95] zero, the given number of 96-byte rounds run,
    // and the last 32 bytes are folded into 8; callers pass the passphrase length plus four, the
    // count the engine is held to.
    PadId CheckValue(std::span<const uint8_t> block, int rounds) {
        f_.fill(0);
        // Precondition: block holds at least 64 bytes; only the first 64 are used.
        std::copy(block.begin(), block.begin() + 64, f_.begin());
        for (int r = 0; r < rounds; ++r) {
            Round(96);
        }
        PadId value{};
        for (int i = 0; i < 8; ++i) {
            // Byte i is the XOR of the four 8-byte quarters of f_[64..95] at offset i.
            value[i] = f_[64 + i] ^ f_[72 + i] ^ f_[80 + i] ^ f_[88 + i];
        }
        return value;
    }

private:
    // The 32 pointers are seeded from f_[0..63] before any f_ byte is overwritten; output byte j
    // is the running XOR after one byte is read through every pointer, and the loop then rewrites
    // f_ from index 0 in place.
    void Round(int bytes) {
        for (uint32_t e = 0; e < 32; ++e) {
            // Pointer e is the big-endian pair f_[2e], f_[2e+1] plus 68608*e; e.g. e = 2 with
            // bytes 0x00, 0x10 gives 16 + 137216 = 137232.
            g_[e] = 256u * f_[2 * e] + f_[2 * e + 1] + 68608u * e;
        }
        // As in the fold, the running XOR starts from f_[31] and carries across all output bytes
        // rather than restarting for each.
        uint8_t s = f_[31];
        for (int j = 0; j < bytes; ++j) {
            for (uint32_t& ge : g_) {
                // at() throws std::out_of_range if a pointer ever moves past the end of the image.
                s ^= a_.at(ge);
                ++ge;
            }
            // With bytes = 80 only f_[0..79] change and f_[80..95] keep their old values; Id reads
            // only f_[64..79] afterwards.
            f_[j] = s;
        }
    }

    // The pad image, cut to kPad bytes.
    std::vector<uint8_t> a_;
    // f_[0..63] seeds the round pointers, and f_[64..95] holds round output beyond those first 64
    // bytes.
    std::array<uint8_t, 96> f_{};
    // The 32 read pointers of one round, rebuilt at the start of every Round call.
    std::array<uint32_t, 32> g_{};
    // The eight read pointers of Id's summing passes, re-seeded every 8097 bytes.
    std::array<uint32_t, 8> p_{};
};

// Gives a zero-padded 64-byte passphrase block; precondition: text is at most 64 bytes long.
std::vector<uint8_t> TextBlock(const std::string& text) {
    std::vector<uint8_t> block(64, 0);
    std::copy(text.begin(), text.end(), block.begin());
    return block;
}

class EngineTest : public ::testing::Test {
protected:
    // Every engine operation here needs working memory; 1 means the allocation succeeded, and
    // ASSERT ends the test otherwise.
    void SetUp() override { ASSERT_EQ(engine_.AllocateWorkingMemory(), 1); }

    std::filesystem::path WritePad(uint64_t seed, std::size_t size = kPad) {
        // The file name carries seed and size, so pads written in one test never overwrite each
        // other; e.g. seed 3 and size 0 give PAD3-0.
        auto path = dir_ / ("PAD" + std::to_string(seed) + "-" + std::to_string(size));
        test::WriteSeededPad(path, seed, size);
        return path;
    }

    PadId Load(const std::filesystem::path& path) {
        PadId id{};
        // EXPECT rather than ASSERT: a failed load is reported and the test goes on with the
        // zeroed identifier, which a failed load leaves untouched.
        EXPECT_EQ(engine_.LoadPad(path, id), 1);
        return id;
    }

    // Sets block and length, then derives the check value against the pad loaded last, so a pad
    // must have been loaded first.
    PadId Check(std::span<const uint8_t> block, int32_t length) {
        engine_.SetPassphrase(block, length);
        PadId value{};
        EXPECT_EQ(engine_.CheckValue(value), 1);
        return value;
    }

    TempDir dir_;
    C_VEL_SC_ENGINE engine_;
};

TEST_F(EngineTest, MatchesTheLiteralDerivation) {
    std::vector<uint8_t> pad = SeededPad(11);
    auto path = dir_ / "PAD";
    WriteBytes(path, pad);
    LiteralEngine literal(pad);
    // Loading comes first because every check value below is derived against this image.
    EXPECT_EQ(LowerHex(Load(path)), LowerHex(literal.Id()));

    const std::vector<uint8_t> blocks[] = {
        std::vector<uint8_t>(64, 0), TextBlock("correct horse battery staple"),
        test::SeededBytes(5, 64), std::vector<uint8_t>(64, 0xFF)};
    for (const auto& block : blocks) {
        // 0 and 64 are the ends of the accepted length range.
        for (int32_t length : {0, 1, 10, 64}) {
            SCOPED_TRACE(length);
            EXPECT_EQ(LowerHex(Check(block, length)),
                      LowerHex(literal.CheckValue(block, length + 4)));
        }
    }
}

TEST_F(EngineTest, KnownAnswers) {
    // Computed once from seeded PADs and kept, so that a change of the
    // derivation cannot pass unnoticed.
    EXPECT_EQ(LowerHex(Load(WritePad(1))), "8e8e190262374172");
    // Each check value pins both the passphrase and the pad loaded just before it.
    EXPECT_EQ(LowerHex(Check(TextBlock("Keymill03Keymill"), 7)), "54816390960a2b06");
    EXPECT_EQ(LowerHex(Load(WritePad(2))), "5b34a435661b3701");
    EXPECT_EQ(LowerHex(Check(std::vector<uint8_t>(64, 0), 0)), "a46f3a461ddaf866");
    EXPECT_EQ(LowerHex(Check(test::SeededBytes(9, 64), 64)), "6071bc3f5a2def73");
}

TEST_F(EngineTest, ShortFileIsRefusedAndLongerFileCountsOnlyItsImage) {
    PadId id{1, 2, 3, 4, 5, 6, 7, 8};
    // A file one byte short and an empty file are both refused with kTooShort.
    EXPECT_EQ(engine_.LoadPad(WritePad(3, kPad - 1), id), C_VEL_SC_ENGINE::kTooShort);
    EXPECT_EQ(engine_.LoadPad(WritePad(3, 0), id), C_VEL_SC_ENGINE::kTooShort);
    // Refused loads must leave the caller's identifier as it was.
    EXPECT_EQ(id, (PadId{1, 2, 3, 4, 5, 6, 7, 8}));

    std::vector<uint8_t> longer = SeededPad(3, kPad + 1);
    WriteBytes(dir_ / "a", longer);
    // Files a and b differ only in the extra byte past kPad, so both must give the identifier and
    // check value of the exact-size pad of the same seed.
    longer.back() ^= 0x5A;
    WriteBytes(dir_ / "b", longer);
    PadId exact = Load(WritePad(3));
    auto block = TextBlock("last byte");
    PadId exactValue = Check(block, 9);
    EXPECT_EQ(Load(dir_ / "a"), exact);
    EXPECT_EQ(Check(block, 9), exactValue);
    EXPECT_EQ(Load(dir_ / "b"), exact);
    EXPECT_EQ(Check(block, 9), exactValue);
}

TEST_F(EngineTest, OneChangedByteMovesTheIdentifier) {
    std::vector<uint8_t> pad = SeededPad(4);
    WriteBytes(dir_ / "PAD", pad);
    PadId original = Load(dir_ / "PAD");
    // First byte, the byte that starts the fold, a slice boundary, the last byte.
    for (std::size_t at : {std::size_t{0}, std::size_t{31}, std::size_t{51456}, kPad - 1}) {
        // Each position gets one flipped low bit, and the identifier must move.
        SCOPED_TRACE(at);
        std::vector<uint8_t> changed = pad;
        changed[at] ^= 0x01;
        WriteBytes(dir_ / "PAD", changed);
        // The same path is rewritten each time, so each load sees exactly one byte changed from
        // the original.
        EXPECT_NE(Load(dir_ / "PAD"), original);
    }
}

TEST_F(EngineTest, PassphraseLengthBoundsTheRounds) {
    std::vector<uint8_t> pad = SeededPad(6);
    WriteBytes(dir_ / "PAD", pad);
    Load(dir_ / "PAD");
    LiteralEngine literal(pad);
    auto block = TextBlock("rounds");
    // Length 0 still takes four rounds.
    EXPECT_EQ(Check(block, 0), literal.CheckValue(block, 4));
    // Length 64 runs 68 rounds, the most the engine allows.
    PadId at64 = Check(block, 64);
    EXPECT_EQ(at64, literal.CheckValue(block, 68));
    // Negative, too large and INT32_MIN lengths are all clamped to 64, and the stored length reads
    // back as 64.
    for (int32_t outside : {-1, 65, 1000, INT32_MIN}) {
        SCOPED_TRACE(outside);
        EXPECT_EQ(Check(block, outside), at64);
        EXPECT_EQ(engine_.PassphraseLength(), 64);
    }
    // 63 must still differ, so the clamp does not send in-range lengths to 64 as well.
    EXPECT_NE(Check(block, 63), at64);
}

TEST_F(EngineTest, BlockBeyondSixtyFourBytesIsCutAndShortBlockIsPadded) {
    Load(WritePad(7));
    std::vector<uint8_t> block = TextBlock("cut here");
    PadId value = Check(block, 8);
    // The 32 bytes past 64 are 0xEE and must be ignored.
    block.resize(96, 0xEE);
    EXPECT_EQ(Check(block, 8), value);
    // An 8-byte span is padded with zeros to 64 bytes, the same fill TextBlock gives.
    EXPECT_EQ(Check(std::span<const uint8_t>(block.data(), 8), 8), value);
}

TEST_F(EngineTest, SecondCheckValueStartsFromAClearedState) {
    Load(WritePad(8));
    PadId first = Check(TextBlock("once only"), 9);
    PadId second{};
    // CheckValue succeeds without a new SetPassphrase; the earlier block has been cleared but its
    // length 9 kept, hence the match with an all-zero block of length 9.
    ASSERT_EQ(engine_.CheckValue(second), 1);
    EXPECT_NE(second, first);
    EXPECT_EQ(second, Check(std::vector<uint8_t>(64, 0), 9));
}

TEST_F(EngineTest, StateIsClearedAfterEveryOperation) {
    Load(WritePad(9));
    const WorkingMemory& m = engine_.Memory();
    auto zero = [&m](WorkingMemory::Buffer b) {
        auto bytes = m.Bytes(b);
        return std::all_of(bytes.begin(), bytes.end(), [](uint8_t x) { return x == 0; });
    };
    // After a load the F, G and H buffers hold nothing left over from deriving the identifier.
    EXPECT_TRUE(zero(WorkingMemory::kF));
    EXPECT_TRUE(zero(WorkingMemory::kG));
    EXPECT_TRUE(zero(WorkingMemory::kH));
    // SetPassphrase stores the block in F, so F is non-zero until CheckValue wipes it.
    engine_.SetPassphrase(TextBlock("state"), 5);
    EXPECT_FALSE(zero(WorkingMemory::kF));
    PadId value{};
    ASSERT_EQ(engine_.CheckValue(value), 1);
    EXPECT_TRUE(zero(WorkingMemory::kF));
    EXPECT_TRUE(zero(WorkingMemory::kG));
}

TEST_F(EngineTest, FailedLoadsLeaveTheIdentifierAndLoadNothing) {
    Load(WritePad(10));
    PadId id{9, 9, 9, 9, 9, 9, 9, 9};
    // A missing file gives kNoSuchFile, yet the engine still records the path it was given.
    EXPECT_EQ(engine_.LoadPad(dir_ / "missing", id), C_VEL_SC_ENGINE::kNoSuchFile);
    EXPECT_EQ(engine_.PadPath(), dir_ / "missing");
    // A folder is reported in the same way as a missing file.
    EXPECT_EQ(engine_.LoadPad(dir_.path(), id), C_VEL_SC_ENGINE::kNoSuchFile);
    // A file that opens but cannot be read from its start.
    EXPECT_EQ(engine_.LoadPad("/proc/self/mem", id), C_VEL_SC_ENGINE::kCannotRead);
    EXPECT_EQ(id, (PadId{9, 9, 9, 9, 9, 9, 9, 9}));
    // No check value from an image that failed to load.
    EXPECT_FALSE(engine_.PadLoaded());
    engine_.SetPassphrase(TextBlock("x"), 1);
    PadId value{4, 4, 4, 4, 4, 4, 4, 4};
    // The successful load at the start no longer counts after the failed loads: CheckValue returns
    // 0 and leaves value untouched.
    EXPECT_EQ(engine_.CheckValue(value), 0);
    EXPECT_EQ(value, (PadId{4, 4, 4, 4, 4, 4, 4, 4}));
}

TEST(Engine, WithoutWorkingMemoryNothingIsLoaded) {
    TempDir dir;
    test::WriteSeededPad(dir / "PAD", 12);
    C_VEL_SC_ENGINE engine;
    PadId id{};
    // Without working memory the load fails with kCannotRead, although the file exists.
    EXPECT_EQ(engine.LoadPad(dir / "PAD", id), C_VEL_SC_ENGINE::kCannotRead);
    engine.SetPassphrase(TextBlock("x"), 1);
    EXPECT_EQ(engine.CheckValue(id), 0);

    ASSERT_EQ(engine.AllocateWorkingMemory(), 1);
    EXPECT_EQ(engine.LoadPad(dir / "PAD", id), 1);
    // Releasing the memory also drops the loaded pad, so CheckValue afterwards returns 0.
    EXPECT_EQ(engine.ReleaseWorkingMemory(), 1);
    EXPECT_EQ(engine.CheckValue(id), 0);
    // A second release is accepted and still reports 1.
    EXPECT_EQ(engine.ReleaseWorkingMemory(), 1);
}

}  // namespace
}  // namespace keymill
