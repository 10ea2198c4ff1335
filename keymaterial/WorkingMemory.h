#pragma once
// The PAD engine's working memory: eight buffers taken once at start-up and
// given back, wiped, at exit. A to C are bulk heap memory (A holds the PAD
// image); D to H are small buffers for passphrase-derived bytes, each on locked
// pages of its own so they never reach swap or a core file.

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

namespace keymill {

class WorkingMemory {
public:
    enum Buffer : int { kA, kB, kC, kD, kE, kF, kG, kH, kBufferCount };

    static constexpr std::array<std::size_t, kBufferCount> kSizes = {
        3375104, 4259840, 131072, 64, 64, 96, 128, 64};
    static constexpr uint8_t kFillC = 0xCC;

    WorkingMemory() = default;
    WorkingMemory(const WorkingMemory&) = delete;
    WorkingMemory& operator=(const WorkingMemory&) = delete;
    ~WorkingMemory() { (void)Release(); }

    // Takes A, B, C (C filled with 0xCC), then D..H allocated and locked, stopping
    // at the first failure. Buffers already held are kept, so a second call only
    // completes what a failed one left missing. 1 on success, 0 on failure with
    // LastError() saying why (1 for a failed bulk allocation, else the system code).
    [[nodiscard]] int32_t Allocate();

    // Wipes and gives back every buffer held, A..H; a failing call records its
    // code and the release goes on. 1 when nothing failed.
    [[nodiscard]] int32_t Release();

    [[nodiscard]] int32_t LastError() const noexcept { return lastError_; }

    // Null (an empty span) while the buffer is not allocated.
    [[nodiscard]] uint8_t* Address(Buffer b) const noexcept { return address_[b]; }
    [[nodiscard]] std::span<uint8_t> Bytes(Buffer b) const noexcept {
        return address_[b] == nullptr ? std::span<uint8_t>{}
                                      : std::span<uint8_t>{address_[b], kSizes[b]};
    }
    [[nodiscard]] static constexpr bool IsLocked(Buffer b) noexcept { return b >= kD; }
    // True when all eight buffers are held.
    [[nodiscard]] bool Complete() const noexcept;

private:
    std::array<uint8_t*, kBufferCount> address_{};
    int32_t lastError_ = 0;
};

}  // namespace keymill
