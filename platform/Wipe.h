#pragma once
// The one way key material is erased: a zero fill the compiler may not drop.

#include <cstddef>
#include <span>

namespace keymill {

void Wipe(void* data, std::size_t size) noexcept;

// Fills with a byte value, also kept by the compiler (passphrases are
// overwritten with 255 in one place).
void WipeWith(void* data, std::size_t size, unsigned char value) noexcept;

template <typename T>
void Wipe(std::span<T> data) noexcept {
    Wipe(data.data(), data.size_bytes());
}

}  // namespace keymill
