/*
 * Zeroes a buffer with SecureZeroMemory; a null pointer or zero size does nothing.
 */
#include <windows.h>

#include "platform/Wipe.h"

namespace keymill {

void Wipe(void* data, std::size_t size) noexcept {
    if (data != nullptr && size != 0) {
        ::SecureZeroMemory(data, size);
    }
}

}  // namespace keymill
