#include <windows.h>

#include <cstring>

#include "platform/Wipe.h"

namespace keymill {

void Wipe(void* data, std::size_t size) noexcept {
    if (data != nullptr && size != 0) {
        ::SecureZeroMemory(data, size);
    }
}

void WipeWith(void* data, std::size_t size, unsigned char value) noexcept {
    if (data == nullptr || size == 0) {
        return;
    }
    std::memset(data, value, size);
    // The barrier tells the compiler the memory is read afterwards, so the fill stays.
    __asm__ __volatile__("" : : "r"(data) : "memory");
}

}  // namespace keymill
