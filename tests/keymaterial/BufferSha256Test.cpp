/*
 * Checks C_BUFFER_SHA256 against well-known SHA-256 answers, and checks each routine that
 * AvailableSha256Routines lists against the portable one over many lengths. A hash needs Reset
 * first. HashBuffer does a whole message in one call. The streaming path takes whole 64-byte
 * blocks through CompressBlocks and ends with Finish, which gets the remaining tail and the total
 * message length. Calls made without a fresh Reset, or with pieces that don't fit together, return
 * err::kIllegalCall and leave the digest unwritten. DigestText turns the 32 digest bytes into
 * lowercase hex.
 */
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "keymaterial/BufferSha256.h"
#include "tests/support/SeededBytes.h"

namespace keymill {
namespace {

using test::SeededBytes;
using Digest = std::array<uint8_t, kSha256DigestSize>;

// Copies the characters as raw bytes with no terminating zero, so "abc" gives 3 bytes.
std::vector<uint8_t> Bytes(const std::string& text) { return {text.begin(), text.end()}; }

// 0, 1, 2, ... : the lengths around the padding boundaries use this pattern.
std::vector<uint8_t> Counting(std::size_t n) {
    // Values wrap modulo 256, but the lengths used here stay at 65 or below, so each byte equals
    // its index except that byte 64 of Counting(65) wraps to 0.
    std::vector<uint8_t> v(n);
    for (std::size_t i = 0; i < n; ++i) {
        v[i] = static_cast<uint8_t>(i);
    }
    return v;
}

// Resets before every hash because a finished hash wipes the state. If the hash fails, the
// zero-filled digest is turned into text, so the caller's comparison fails as well.
std::string HashText(C_BUFFER_SHA256& hasher, std::span<const uint8_t> data) {
    Digest digest{};
    hasher.Reset();
    EXPECT_EQ(hasher.HashBuffer(data, digest), err::kOk);
    return C_BUFFER_SHA256::DigestText(digest);
}

// Runs `body` once per compression routine the processor offers.
template <typename Body>
void ForEachRoutine(Body body) {
    // SCOPED_TRACE tags every failure inside body with the routine's name. A failed ASSERT returns
    // from this helper, so the remaining routines are not run.
    for (Sha256Routine routine : AvailableSha256Routines()) {
        SCOPED_TRACE(std::string(Sha256RoutineName(routine)));
        C_BUFFER_SHA256 hasher;
        ASSERT_EQ(hasher.SelectRoutine(routine), err::kOk);
        ASSERT_EQ(hasher.Routine(), routine);
        body(hasher);
    }
}

TEST(BufferSha256, KnownAnswers) {
    struct Case {
        const char* name;
        std::vector<uint8_t> data;
        const char* digest;
    };
    // Padding adds a 0x80 byte and an 8-byte length. 55 + 1 + 8 = 64 fills one block exactly,
    // while 56 bytes push the length into a second block. 63, 64 and 65 sit around a whole block.
    const std::vector<Case> cases = {
        {"empty", {}, "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
        {"abc", Bytes("abc"), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
        {"448 bits", Bytes("abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq"),
         "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1"},
        {"896 bits",
         Bytes("abcdefghbcdefghicdefghijdefghijkefghijklfghijklmghijklmnhijklmnoijklmnopjklmnopqklmnopqrlmnopqrsmnopqrstnopqrstu"),
         "cf5b16a778af8380036ce59e7b0492370b249b11e8f07a51afac45037afee9d1"},
        // One block with room for the length, one that just lacks it, and the
        // lengths around a whole block.
        {"55 bytes", Counting(55), "463eb28e72f82e0a96c0a4cc53690c571281131f672aa229e0d45ae59b598b59"},
        {"56 bytes", Counting(56), "da2ae4d6b36748f2a318f23e7ab1dfdf45acdc9d049bd80e59de82a60895f562"},
        {"63 bytes", Counting(63), "29af2686fd53374a36b0846694cc342177e428d1647515f078784d69cdb9e488"},
        {"64 bytes", Counting(64), "fdeab9acf3710362bd2658cdc9a29e8f9c757fcf9811603a8c447cd1d9151108"},
        {"65 bytes", Counting(65), "4bfd2c8b6f1eec7a2afeb48b934ee4b2694182027e6d0fc075074f2fabb31781"},
        {"million a", std::vector<uint8_t>(1000000, 'a'),
         "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0"},
    };
    ForEachRoutine([&](C_BUFFER_SHA256& hasher) {
        for (const Case& c : cases) {
            EXPECT_EQ(HashText(hasher, c.data), c.digest) << c.name;
        }
    });
}

TEST(BufferSha256, RoutinesAgreeOnEveryLength) {
    std::vector<std::size_t> lengths;
    for (std::size_t n = 0; n <= 300; ++n) {
        lengths.push_back(n);
    }
    // Beyond 0..300, lengths around 4096 and 32768, plus odd sizes up to 1048583 bytes.
    for (std::size_t n : {4095u, 32768u, 32769u, 100003u, (1u << 20) + 7u}) {
        lengths.push_back(n);
    }
    C_BUFFER_SHA256 portable;
    ASSERT_EQ(portable.SelectRoutine(Sha256Routine::kPortable), err::kOk);
    ForEachRoutine([&](C_BUFFER_SHA256& hasher) {
        for (std::size_t n : lengths) {
            // The seed depends on the length (n = 3 gives 3 * 7919 + 1 = 23758), so different
            // lengths hash different data.
            const std::vector<uint8_t> data = SeededBytes(n * 7919 + 1, n);
            EXPECT_EQ(HashText(hasher, data), HashText(portable, data)) << n << " bytes";
        }
    });
}

TEST(BufferSha256, StreamingMatchesOneCall) {
    // 64 * 37 + 21 = 2389 bytes: 37 whole blocks and a 21-byte tail.
    const std::vector<uint8_t> data = SeededBytes(42, 64 * 37 + 21);
    ForEachRoutine([&](C_BUFFER_SHA256& hasher) {
        const std::string whole = HashText(hasher, data);
        // Blocks fed in uneven batches, then the rest.
        hasher.Reset();
        const std::span<const uint8_t> all(data);
        ASSERT_EQ(hasher.CompressBlocks(all.first(64)), err::kOk);
        ASSERT_EQ(hasher.CompressBlocks(all.subspan(64, 64 * 30)), err::kOk);
        // An empty batch is accepted and changes nothing.
        ASSERT_EQ(hasher.CompressBlocks(all.subspan(64 * 31, 0)), err::kOk);
        ASSERT_EQ(hasher.CompressBlocks(all.subspan(64 * 31, 64 * 6)), err::kOk);
        Digest digest{};
        // Finish gets only the 21-byte tail but the full 2389 as the length, which has to equal
        // the 64 * 37 bytes compressed plus the tail.
        ASSERT_EQ(hasher.Finish(all.subspan(64 * 37), data.size(), digest), err::kOk);
        EXPECT_EQ(C_BUFFER_SHA256::DigestText(digest), whole);
    });
}

TEST(BufferSha256, HashWithoutResetIsRefused) {
    const std::vector<uint8_t> data = Bytes("abc");
    Digest untouched;
    // The 0xEE filler shows whether a refused call wrote into the digest.
    untouched.fill(0xEE);
    Digest digest = untouched;
    C_BUFFER_SHA256 hasher;
    // Never reset, and reset only once for two hashes: the state is wiped after
    // every hash, so a second hash would otherwise come from a zero state.
    EXPECT_EQ(hasher.HashBuffer(data, digest), err::kIllegalCall);
    EXPECT_EQ(digest, untouched);
    hasher.Reset();
    ASSERT_EQ(hasher.HashBuffer(data, digest), err::kOk);
    digest = untouched;
    EXPECT_EQ(hasher.HashBuffer(data, digest), err::kIllegalCall);
    // CompressBlocks and Finish are refused as well until the next Reset.
    EXPECT_EQ(hasher.CompressBlocks(Counting(64)), err::kIllegalCall);
    EXPECT_EQ(hasher.Finish({}, 0, digest), err::kIllegalCall);
    EXPECT_EQ(digest, untouched);
}

TEST(BufferSha256, StreamingMisuseIsRefused) {
    C_BUFFER_SHA256 hasher;
    Digest digest{};
    const std::vector<uint8_t> data = Counting(64);
    hasher.Reset();
    EXPECT_EQ(hasher.CompressBlocks(std::span(data).first(63)), err::kIllegalCall);  // not whole blocks
    EXPECT_EQ(hasher.Finish(data, 64, digest), err::kIllegalCall);                   // rest is a block
    EXPECT_EQ(hasher.Finish(std::span(data).first(3), 4, digest), err::kIllegalCall);  // wrong length
    // The refusals left the state usable.
    EXPECT_EQ(hasher.Finish(std::span(data).first(3), 3, digest), err::kOk);
    EXPECT_EQ(C_BUFFER_SHA256::DigestText(digest),
              "ae4b3280e56e2faf83f414a6e3dabe9d5fbe18976544c05fed121accb85b53fc");
}

TEST(BufferSha256, DigestText) {
    // A null pointer yields an empty string.
    EXPECT_EQ(C_BUFFER_SHA256::DigestText(nullptr), "");
    Digest digest{};
    for (std::size_t i = 0; i < digest.size(); ++i) {
        // i = 31 gives 31 * 8 + 7 = 255, the final byte ff.
        digest[i] = static_cast<uint8_t>(i * 8 + 7);  // 07 0f 17 ... ff: every hex letter
    }
    EXPECT_EQ(C_BUFFER_SHA256::DigestText(digest.data()),
              "070f171f272f373f474f575f676f777f878f979fa7afb7bfc7cfd7dfe7eff7ff");
}

TEST(BufferSha256, RoutineChoice) {
    const auto available = AvailableSha256Routines();
    ASSERT_FALSE(available.empty());
    // The portable routine is listed first, and the default pick is the last entry.
    EXPECT_EQ(available.front(), Sha256Routine::kPortable);
    // The fastest routine the processor offers passes its self-test here.
    EXPECT_EQ(ChosenSha256Routine(), available.back());
    EXPECT_EQ(C_BUFFER_SHA256().Routine(), ChosenSha256Routine());

    C_BUFFER_SHA256 hasher;
    const Sha256Routine before = hasher.Routine();
    // A routine value that is refused leaves the current selection as it was.
    EXPECT_EQ(hasher.SelectRoutine(static_cast<Sha256Routine>(99)), err::kIllegalCall);
    EXPECT_EQ(hasher.Routine(), before);
}

}  // namespace
}  // namespace keymill
