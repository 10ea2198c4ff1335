#pragma once
// A HANDLE is a pointer; the interfaces keep it in a NativeHandle integer.
#include <windows.h>

#include "platform/NativeHandle.h"

namespace keymill {

inline HANDLE H(NativeHandle handle) {
    return reinterpret_cast<HANDLE>(handle);
}

}  // namespace keymill
