#pragma once
// The system call beneath LockPages; the test seam in front of it is the same
// everywhere (LockedMemory.cpp). Only platform/ uses this.

#include <cstddef>
#include <cstdint>

namespace keymill {

// Pins the pages under [data, data + size) in physical memory; 0 or the
// system's error code.
[[nodiscard]] int PinPages(uint8_t* data, std::size_t size) noexcept;

}  // namespace keymill
