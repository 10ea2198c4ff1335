// Filling with a byte value is the same on every system; only the zero fill
// (Wipe) uses each system's own call.
#include <cstring>

#include "platform/Wipe.h"

namespace keymill {

void WipeWith(void* data, std::size_t size, unsigned char value) noexcept {
    if (data == nullptr || size == 0) {
        return;
    }
    std::memset(data, value, size);
    // The barrier tells the compiler the memory is read afterwards, so the fill stays.
    __asm__ __volatile__("" : : "r"(data) : "memory");
}

}  // namespace keymill
