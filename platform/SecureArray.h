#pragma once
// A SecureBuffer seen as an array of plain values (e.g. the 16-bit samples of
// a recording, whose low bytes become key material): wiped whenever it
// shrinks, is released or goes, and never copied.

#include <cstddef>
#include <limits>
#include <span>
#include <type_traits>

#include "platform/SecureBuffer.h"
#include "platform/Status.h"

namespace keymill {

template <typename T>
requires std::is_trivially_copyable_v<T>
class SecureArray {
public:
    // Sets the number of elements; new ones are zero. 7 when memory runs out
    // (or the byte count would overflow), leaving the array as it was.
    [[nodiscard]] Status Resize(std::size_t n) noexcept {
        if (n > std::numeric_limits<std::size_t>::max() / sizeof(T)) {
            return err::kOutOfMemory;
        }
        return bytes_.Resize(n * sizeof(T));
    }
    // Wipes and frees; the array is empty afterwards.
    void Release() noexcept { bytes_.Release(); }

    [[nodiscard]] std::size_t size() const noexcept { return bytes_.size() / sizeof(T); }
    [[nodiscard]] bool empty() const noexcept { return bytes_.empty(); }
    [[nodiscard]] T* data() noexcept { return reinterpret_cast<T*>(bytes_.data()); }
    [[nodiscard]] const T* data() const noexcept {
        return reinterpret_cast<const T*>(bytes_.data());
    }
    [[nodiscard]] std::span<T> span() noexcept { return {data(), size()}; }
    [[nodiscard]] std::span<const T> span() const noexcept { return {data(), size()}; }
    T& operator[](std::size_t i) noexcept { return data()[i]; }
    const T& operator[](std::size_t i) const noexcept { return data()[i]; }

private:
    SecureBuffer bytes_;
};

// The samples of a recording.
using SecureSamples = SecureArray<int16_t>;

}  // namespace keymill
