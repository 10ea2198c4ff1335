#pragma once
// The pad mixing hash: a 64-byte digest of a buffer steers 16 cycles of
// in-place mixing of that same buffer.

#include <array>
#include <cstdint>
#include <span>

#include "platform/Status.h"

namespace keymill {

class cVelHash {
public:
    static constexpr int32_t kMinimumMixLength = 65536;
    static constexpr std::size_t kDigestLength = 64;

    // The three read distances of the mixing passes for a buffer of n bytes.
    struct Distances {
        int32_t d1 = 0;
        int32_t d2 = 0;
        int32_t d3 = 0;
    };

    cVelHash() = default;
    cVelHash(const cVelHash&) = delete;
    cVelHash& operator=(const cVelHash&) = delete;
    ~cVelHash();

    // Folds `data` into digest.size() bytes. An empty digest gives 11
    // (its block length would divide by zero); more than 2^31 - 1 bytes of
    // data give 6.
    [[nodiscard]] static Status Digest(std::span<const uint8_t> data,
                                       std::span<uint8_t> digest) noexcept;

    // Mixes `data` in place. Fewer than 65536 bytes are left as they are.
    // Without a digest of exactly 64 bytes the digest of `data` itself is
    // computed first and used instead.
    [[nodiscard]] Status MixingPad(std::span<uint8_t> data,
                                   std::span<const uint8_t> digest = {}) noexcept;

    // d2 and d3 come from single-precision factors widened to double, so
    // that e.g. n = 100000 gives d2 = 856, not 857.
    [[nodiscard]] static Distances DistancesFor(int32_t n) noexcept;

    // Whether every read of the mixing passes stays inside 0..n-1 for this
    // digest. It holds for all n >= 65536 and every digest; MixingPad still
    // checks before it touches the buffer.
    [[nodiscard]] static bool ReadsStayInside(
        int32_t n, std::span<const uint8_t, kDigestLength> digest) noexcept;

private:
    // Holds the buffer's own digest while MixingPad runs; wiped afterwards.
    std::array<uint8_t, kDigestLength> innerDigest_{};
};

}  // namespace keymill
