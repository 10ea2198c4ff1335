#pragma once
// SHA-256 (FIPS 180-4) over a buffer in memory, plus the pieces the file
// hasher streams through. The compression routine is picked once per process
// from the processor's features and checked against a known answer before it
// is trusted.

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "platform/Status.h"

namespace keymill {

inline constexpr std::size_t kSha256DigestSize = 32;
inline constexpr std::size_t kSha256BlockSize = 64;

// The compression routines this build knows. All give the same digest.
enum class Sha256Routine {
    kPortable,  // plain 32-bit integer code, runs everywhere
    kShaNi,     // x86 SHA extensions (with SSSE3/SSE4.1)
};

// The routines the running processor supports, portable first.
[[nodiscard]] std::span<const Sha256Routine> AvailableSha256Routines() noexcept;

// The routine every hasher starts with: the fastest available one that passed
// its known-answer check at first use, else the portable one.
[[nodiscard]] Sha256Routine ChosenSha256Routine() noexcept;

[[nodiscard]] std::string_view Sha256RoutineName(Sha256Routine routine) noexcept;

class C_BUFFER_SHA256 {
public:
    C_BUFFER_SHA256() noexcept;
    C_BUFFER_SHA256(const C_BUFFER_SHA256&) = delete;
    C_BUFFER_SHA256& operator=(const C_BUFFER_SHA256&) = delete;
    ~C_BUFFER_SHA256();

    // 64 lower-case hex digits of a 32-byte digest; "" for a null address.
    [[nodiscard]] static std::string DigestText(const uint8_t* digest);
    [[nodiscard]] static std::string DigestText(std::span<const uint8_t, kSha256DigestSize> digest);

    // Loads the initial hash values; needed before every HashBuffer.
    void Reset() noexcept;

    // Writes the digest of `data` to `out` and wipes the state. Without a
    // Reset since the last hash it refuses with 5 and leaves `out` alone.
    [[nodiscard]] Status HashBuffer(std::span<const uint8_t> data,
                                    std::span<uint8_t, kSha256DigestSize> out) noexcept;

    // Streaming use (the file hasher): after Reset, feed whole 64-byte blocks,
    // then finish with the remaining bytes (fewer than 64) and the length of the
    // whole message. Finish wipes the state like HashBuffer.
    [[nodiscard]] Status CompressBlocks(std::span<const uint8_t> blocks) noexcept;
    [[nodiscard]] Status Finish(std::span<const uint8_t> rest, uint64_t totalLength,
                                std::span<uint8_t, kSha256DigestSize> out) noexcept;

    // Which compression routine this hasher uses; 5 for one the processor lacks.
    [[nodiscard]] Status SelectRoutine(Sha256Routine routine) noexcept;
    [[nodiscard]] Sha256Routine Routine() const noexcept { return routine_; }

    // Zeroes the state (also done after every completed hash).
    void WipeState() noexcept;

private:
    using CompressFunction = void (*)(uint32_t* state, const uint8_t* blocks, std::size_t count);

    std::array<uint32_t, 8> state_{};
    std::array<uint8_t, 2 * kSha256BlockSize> tail_{};
    bool loaded_ = false;
    Sha256Routine routine_;
    CompressFunction compress_;
};

}  // namespace keymill
