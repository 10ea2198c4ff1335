#pragma once
// The system calls beneath File: each works on an open handle (or opens one)
// and reports the system's own error code where File keeps it. File itself
// (File.cpp) checks that a handle is open and tells the file change hook
// before every change, the same on every system. Only platform/ uses this.

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <span>

#include "platform/File.h"

namespace keymill {

// Opens a regular file in `mode`; anything else is refused with 75. On
// failure `error` receives the system's code and `handle` is untouched.
[[nodiscard]] Status NativeOpen(const std::filesystem::path& path, FileMode mode,
                                NativeHandle& handle, int& error);
// Reads until `buffer` is full or the file ends.
[[nodiscard]] Status NativeRead(NativeHandle handle, std::span<uint8_t> buffer, std::size_t& got,
                                int& error);
// Writes all of `data` or fails.
[[nodiscard]] Status NativeWrite(NativeHandle handle, std::span<const uint8_t> data);
[[nodiscard]] Status NativeSeek(NativeHandle handle, int64_t offset);
[[nodiscard]] Status NativeSize(NativeHandle handle, int64_t& size, int& error);
// Sets the file's length; the position stays where it was.
[[nodiscard]] Status NativeTruncate(NativeHandle handle, int64_t size);
[[nodiscard]] Status NativeSync(NativeHandle handle);
[[nodiscard]] Status NativeClose(NativeHandle handle);
void NativeAdviseSequential(NativeHandle handle) noexcept;

}  // namespace keymill
