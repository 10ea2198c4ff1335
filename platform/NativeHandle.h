#pragma once
// An operating-system handle as the interfaces hold it: wide enough for a file
// descriptor and for a Windows HANDLE, so no interface header needs an OS type.
// Only the implementation for the running system looks inside.

#include <cstdint>

namespace keymill {

using NativeHandle = std::intptr_t;

// No handle; also the value of a failed open on both systems (-1 and
// INVALID_HANDLE_VALUE).
inline constexpr NativeHandle kNoNativeHandle = -1;

}  // namespace keymill
