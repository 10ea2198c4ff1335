#include "keymaterial/VelHash.h"

#include <sys/mman.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <limits>
#include <random>
#include <span>
#include <string>
#include <vector>

#include "tests/support/SeededBytes.h"

namespace keymill {
namespace {

using test::SeededBytes;
using Digest64 = std::array<uint8_t, 64>;

uint8_t FoldBytes(uint32_t acc) {
    const int b0 = acc & 0xFF, b1 = (acc >> 8) & 0xFF, b2 = (acc >> 16) & 0xFF, b3 = acc >> 24;
    return static_cast<uint8_t>(((b0 + b2) % 256) ^ ((b1 + b3) % 256));
}

// The digest of n zero bytes: acc = n + the tail's positions + for each block
// j the sum of (i + j) over its words, with the output byte folded after each
// block.
std::vector<uint8_t> DigestOfZeros(int64_t n, int64_t h) {
    const int64_t k = n / h;
    const int64_t r = n - h * k;
    int64_t acc = n;
    for (int64_t i = n - r; i < n; ++i) {
        acc += i;
    }
    std::vector<uint8_t> out;
    for (int64_t j = 0; j < h; ++j) {
        for (int64_t i = j * k; i <= j * k + k - 2; ++i) {
            acc += i + j;
        }
        out.push_back(FoldBytes(static_cast<uint32_t>(acc % 4294967296)));
    }
    return out;
}

// The mixing passes byte by byte, positions moving as documented; at()
// makes any read outside the buffer fail the test.
void MixByDefinition(std::vector<uint8_t>& d, const Digest64& h) {
    const int64_t n = static_cast<int64_t>(d.size());
    const cVelHash::Distances dist = cVelHash::DistancesFor(static_cast<int32_t>(n));
    const int64_t half = n / 2;
    for (int c = 1; c <= 61; c += 4) {
        const int64_t m = c * h.at(c - 1);
        int64_t p1 = m + h.at(c) + dist.d1;
        int64_t p2 = m + h.at(c + 1) + dist.d2;
        int64_t p3 = m + h.at(c + 2) + dist.d3;
        for (int64_t t = 0; t <= half; ++t) {
            ++p1, ++p2, ++p3;
            d.at(t) = static_cast<uint8_t>((d.at(p1) * d.at(p2) + d.at(p3)) % 256);
        }
        p1 = n - h.at(c) - m - dist.d1;
        p2 = n - h.at(c + 1) - m - dist.d2;
        p3 = n - h.at(c + 2) - m - dist.d3;
        for (int64_t t = n - 1; t >= half; --t) {
            --p1, --p2, --p3;
            d.at(t) = static_cast<uint8_t>((d.at(p1) * d.at(p2) + d.at(p3)) % 256);
        }
    }
}

Digest64 DigestOf(const std::vector<uint8_t>& bytes) {
    Digest64 h{};
    EXPECT_EQ(cVelHash::Digest(bytes, h), 0);
    return h;
}

Digest64 Filled(uint8_t value) {
    Digest64 h;
    h.fill(value);
    return h;
}

TEST(VelHash, DistancesUseSinglePrecisionFactors) {
    struct Case {
        int32_t n;
        int32_t d2;
        int32_t d3;
    };
    const Case cases[] = {
        {65536, 561, 13506},
        {100000, 856, 20610},     // 857 with the double 0.857
        {131071, 1123, 27013},    // 20.61 below 131072
        {131072, 1123, 37499},    // 28.61 from 131072 on
        {3293184, 28222, 942179},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("n = " + std::to_string(c.n));
        const cVelHash::Distances d = cVelHash::DistancesFor(c.n);
        EXPECT_EQ(d.d1, 10);
        EXPECT_EQ(d.d2, c.d2);
        EXPECT_EQ(d.d3, c.d3);
    }
}

TEST(VelHash, DigestOfZerosFollowsTheFormula) {
    struct Case {
        std::size_t n;
        std::size_t h;
    };
    // Blocks of several bytes, of one byte (no words), of none (h > n), a
    // tail of leftovers, and one long enough for the accumulator to wrap.
    const Case cases[] = {{0, 64},    {1, 1},     {10, 64},     {64, 64},      {100, 64},
                          {1000, 7},  {1000, 64}, {65536, 64},  {200000, 64},  {3293184, 64}};
    for (const Case& c : cases) {
        SCOPED_TRACE("n = " + std::to_string(c.n) + ", h = " + std::to_string(c.h));
        const std::vector<uint8_t> zeros(c.n, 0);
        std::vector<uint8_t> digest(c.h, 0xAA);
        ASSERT_EQ(cVelHash::Digest(zeros, digest), 0);
        EXPECT_EQ(digest, DigestOfZeros(static_cast<int64_t>(c.n), static_cast<int64_t>(c.h)));
    }
}

TEST(VelHash, DigestKnownAnswer) {
    // Computed once and kept: any change to the digest changes every mixed
    // PAD.
    const std::vector<uint8_t> bytes = SeededBytes(42, 100003);
    const Digest64 h = DigestOf(bytes);
    EXPECT_EQ(DigestOf(bytes), h);
    const std::array<uint8_t, 8> head = {h[0], h[1], h[2], h[3], h[4], h[5], h[6], h[7]};
    EXPECT_EQ(head, (std::array<uint8_t, 8>{219, 7, 238, 219, 109, 149, 215, 161}));

    // Every byte counts: the last byte of the tail, a low byte, a high byte.
    for (std::size_t i : {std::size_t{100002}, std::size_t{0}, std::size_t{1561}}) {
        std::vector<uint8_t> changed = bytes;
        changed[i] ^= 1;
        EXPECT_NE(DigestOf(changed), h) << i;
    }
}

TEST(VelHash, DigestOfNothingIsDivisionByZero) {
    const std::vector<uint8_t> bytes(100, 1);
    std::vector<uint8_t> none;
    EXPECT_EQ(cVelHash::Digest(bytes, none), err::kDivisionByZero);
}

TEST(VelHash, ShortBuffersStayAsTheyAre) {
    cVelHash hash;
    for (std::size_t n : {std::size_t{0}, std::size_t{1}, std::size_t{65535}}) {
        std::vector<uint8_t> bytes = SeededBytes(n, n);
        const std::vector<uint8_t> before = bytes;
        EXPECT_EQ(hash.MixingPad(bytes), 0);
        EXPECT_EQ(hash.MixingPad(bytes, Filled(255)), 0);
        EXPECT_EQ(bytes, before);
    }
    std::vector<uint8_t> bytes = SeededBytes(1, 65536);
    const std::vector<uint8_t> before = bytes;
    EXPECT_EQ(hash.MixingPad(bytes), 0);
    EXPECT_NE(bytes, before);
}

TEST(VelHash, MixingMatchesTheByteByByteDefinition) {
    // Sizes at the edges of the distance rules, digests at the extremes of
    // the read positions, and the buffer's own digest.
    struct Case {
        std::size_t n;
        int digest;  // 0: all zero, 255: all 255, -1: the buffer's own digest, else a seed
    };
    const Case cases[] = {{65536, 255},  {65536, 0},    {65537, -1},
                          {100000, 7},   {131071, 255}, {131072, 255},
                          {131072, -1},  {200003, 9}};
    cVelHash hash;
    for (const Case& c : cases) {
        SCOPED_TRACE("n = " + std::to_string(c.n) + ", digest " + std::to_string(c.digest));
        std::vector<uint8_t> bytes = SeededBytes(c.n + 1000, c.n);
        Digest64 h{};
        if (c.digest == 0 || c.digest == 255) {
            h = Filled(static_cast<uint8_t>(c.digest));
        } else if (c.digest == -1) {
            h = DigestOf(bytes);
        } else {
            const std::vector<uint8_t> seeded = SeededBytes(static_cast<uint64_t>(c.digest), 64);
            std::copy(seeded.begin(), seeded.end(), h.begin());
        }
        std::vector<uint8_t> expected = bytes;
        MixByDefinition(expected, h);
        if (c.digest == -1) {
            ASSERT_EQ(hash.MixingPad(bytes), 0);
        } else {
            ASSERT_EQ(hash.MixingPad(bytes, h), 0);
        }
        EXPECT_EQ(bytes, expected);
    }
}

TEST(VelHash, ExplicitDigestSteersTheMixing) {
    cVelHash hash;
    const std::vector<uint8_t> original = SeededBytes(3, 70000);
    const Digest64 own = DigestOf(original);

    // A 64-byte digest is used as given: the result depends on it alone.
    std::vector<uint8_t> a = original, b = original, c = original;
    ASSERT_EQ(hash.MixingPad(a, Filled(1)), 0);
    ASSERT_EQ(hash.MixingPad(b, Filled(1)), 0);
    ASSERT_EQ(hash.MixingPad(c, Filled(2)), 0);
    EXPECT_EQ(a, b);
    EXPECT_NE(a, c);

    // No digest, or one of any other length: the buffer's own digest.
    std::vector<uint8_t> withOwn = original;
    ASSERT_EQ(hash.MixingPad(withOwn, own), 0);
    for (std::size_t length : {0, 1, 63, 65, 128}) {
        SCOPED_TRACE("digest length " + std::to_string(length));
        std::vector<uint8_t> bytes = original;
        const std::vector<uint8_t> ignored(length, 1);
        ASSERT_EQ(hash.MixingPad(bytes, ignored), 0);
        EXPECT_EQ(bytes, withOwn);
    }
}

TEST(VelHash, DigestInsideTheBufferIsTakenBeforeMixing) {
    cVelHash hash;
    const std::vector<uint8_t> original = SeededBytes(4, 70000);
    Digest64 h;
    std::copy(original.begin() + 100, original.begin() + 164, h.begin());
    std::vector<uint8_t> expected = original;
    ASSERT_EQ(hash.MixingPad(expected, h), 0);

    std::vector<uint8_t> bytes = original;
    ASSERT_EQ(hash.MixingPad(bytes, std::span<const uint8_t>(bytes).subspan(100, 64)), 0);
    EXPECT_EQ(bytes, expected);
}

TEST(VelHash, MixingKnownAnswer) {
    // Computed once and kept, on a buffer of the size of a whole new PAD.
    cVelHash hash;
    std::vector<uint8_t> bytes = SeededBytes(2024, 3293184);
    ASSERT_EQ(hash.MixingPad(bytes), 0);
    const std::array<uint8_t, 8> head = {bytes[0], bytes[1], bytes[2], bytes[3],
                                         bytes[4], bytes[5], bytes[6], bytes[7]};
    const std::array<uint8_t, 8> tail = {bytes[3293176], bytes[3293177], bytes[3293178],
                                         bytes[3293179], bytes[3293180], bytes[3293181],
                                         bytes[3293182], bytes[3293183]};
    EXPECT_EQ(head, (std::array<uint8_t, 8>{78, 6, 39, 136, 154, 33, 14, 151}));
    EXPECT_EQ(tail, (std::array<uint8_t, 8>{204, 234, 138, 57, 238, 227, 163, 85}));
}

TEST(VelHash, ReadsStayInsideEveryBufferFromTheMinimumOn) {
    // An all-255 digest moves every read position furthest out.
    const Digest64 worst = Filled(255);
    for (int32_t n = cVelHash::kMinimumMixLength; n <= 300000; ++n) {
        ASSERT_TRUE(cVelHash::ReadsStayInside(n, worst)) << n;
    }
    std::mt19937 gen(5);
    std::uniform_int_distribution<int32_t> any(300000, std::numeric_limits<int32_t>::max());
    for (int i = 0; i < 10000; ++i) {
        const int32_t n = any(gen);
        ASSERT_TRUE(cVelHash::ReadsStayInside(n, worst)) << n;
    }
    ASSERT_TRUE(cVelHash::ReadsStayInside(std::numeric_limits<int32_t>::max(), worst));
    // Below the minimum the reads would leave small buffers.
    EXPECT_FALSE(cVelHash::ReadsStayInside(20000, worst));
}

TEST(VelHash, MixesBuffersOfExactSize) {
    // Buffers of exactly n bytes, so that the address sanitizer sees any
    // read past either end.
    std::vector<std::size_t> sizes = {65536, 65537, 131071, 131072, 3293184};
    std::mt19937 gen(8);
    std::uniform_int_distribution<std::size_t> any(65536, 600000);
    for (int i = 0; i < 3; ++i) {
        sizes.push_back(any(gen));
    }
    cVelHash hash;
    for (std::size_t n : sizes) {
        SCOPED_TRACE("n = " + std::to_string(n));
        std::vector<uint8_t> bytes(n, 1);
        EXPECT_EQ(hash.MixingPad(bytes, Filled(255)), 0);
    }
}

TEST(VelHash, MoreThan32BitLengthIsRefused) {
    // Address space only: nothing is ever read from it.
    const std::size_t size = std::size_t{1} << 31;
    void* p = mmap(nullptr, size, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
    ASSERT_NE(p, MAP_FAILED);
    cVelHash hash;
    Digest64 h{};
    EXPECT_EQ(cVelHash::Digest({static_cast<const uint8_t*>(p), size}, h), err::kOverflow);
    EXPECT_EQ(hash.MixingPad({static_cast<uint8_t*>(p), size}), err::kOverflow);
    munmap(p, size);
}

}  // namespace
}  // namespace keymill
