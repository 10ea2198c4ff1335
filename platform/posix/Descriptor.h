#pragma once
// Descriptors are ints; the interfaces keep them in a wider NativeHandle.

#include "platform/NativeHandle.h"

namespace keymill {

inline int Fd(NativeHandle handle) {
    return static_cast<int>(handle);
}

}  // namespace keymill
