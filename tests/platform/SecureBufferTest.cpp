/*
 * Tests SecureBuffer, whose Resize returns a status: growing keeps content and fills with zeros,
 * shrinking then growing shows zeros rather than the old bytes, an impossible size fails and
 * leaves the buffer as it was, and moving or releasing leaves a buffer empty.
 */
#include <gtest/gtest.h>

#include "platform/SecureBuffer.h"

namespace keymill {
namespace {

TEST(SecureBuffer, GrowsWithZerosAndKeepsContent) {
    SecureBuffer b;
    ASSERT_EQ(b.Resize(4), 0);
    for (std::size_t i = 0; i < 4; ++i) b[i] = static_cast<uint8_t>(i + 1);
    ASSERT_EQ(b.Resize(9), 0);
    ASSERT_EQ(b.size(), 9u);
    EXPECT_EQ(b[0], 1);
    EXPECT_EQ(b[3], 4);
    for (std::size_t i = 4; i < 9; ++i) EXPECT_EQ(b[i], 0);
}

TEST(SecureBuffer, ShrinkThenGrowShowsZerosNotOldBytes) {
    SecureBuffer b;
    ASSERT_EQ(b.Resize(8), 0);
    for (std::size_t i = 0; i < 8; ++i) b[i] = 0xAB;
    ASSERT_EQ(b.Resize(2), 0);
    ASSERT_EQ(b.Resize(8), 0);
    EXPECT_EQ(b[1], 0xAB);
    for (std::size_t i = 2; i < 8; ++i) EXPECT_EQ(b[i], 0) << i;
}

TEST(SecureBuffer, ImpossibleSizeIsOutOfMemoryAndKeepsBuffer) {
    SecureBuffer b;
    ASSERT_EQ(b.Resize(3), 0);
    b[0] = 7;
    // 2^62 bytes cannot be allocated, so Resize fails with kOutOfMemory and keeps size and
    // content.
    EXPECT_EQ(b.Resize(static_cast<std::size_t>(1) << 62), err::kOutOfMemory);
    EXPECT_EQ(b.size(), 3u);
    EXPECT_EQ(b[0], 7);
}

TEST(SecureBuffer, ReleaseEmptiesAndMoveTransfers) {
    SecureBuffer a;
    ASSERT_EQ(a.Resize(5), 0);
    SecureBuffer b = std::move(a);
    EXPECT_EQ(b.size(), 5u);
    EXPECT_TRUE(a.empty());
    b.Release();
    EXPECT_TRUE(b.empty());
    EXPECT_EQ(b.data(), nullptr);
}

}  // namespace
}  // namespace keymill
