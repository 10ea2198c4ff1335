// The parts of LockedMemory.h that are the same on every system: bulk memory
// from the C heap and the test seam in front of the page lock.

#include "platform/LockedMemory.h"

#include <atomic>
#include <cstdlib>

#include "platform/MemoryPageCalls.h"

namespace keymill {

namespace {

std::atomic<int> g_failLockCountdown{0};
std::atomic<int> g_failLockError{0};

}  // namespace

uint8_t* AllocateBulkMemory(std::size_t size) noexcept {
    // calloc of a large block comes straight from fresh zero pages.
    return static_cast<uint8_t*>(std::calloc(size == 0 ? 1 : size, 1));
}

bool FreeBulkMemory(uint8_t* data, std::size_t /*size*/) noexcept {
    std::free(data);
    return true;
}

int LockPages(uint8_t* data, std::size_t size) noexcept {
    int countdown = g_failLockCountdown.load();
    if (countdown > 0) {
        g_failLockCountdown.store(countdown - 1);
        if (countdown == 1) {
            return g_failLockError.load();
        }
    }
    return PinPages(data, size);
}

void FailLockPagesForTesting(int callNumber, int systemError) noexcept {
    g_failLockError.store(systemError);
    g_failLockCountdown.store(callNumber > 0 ? callNumber : 0);
}

}  // namespace keymill
