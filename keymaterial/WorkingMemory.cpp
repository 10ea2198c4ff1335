/*
 * Allocate walks buffers A to H in order, taking bulk heap memory for A to C and privately mapped,
 * locked pages for D to H, and records each address in address_. Release walks the same order,
 * wiping each held buffer before giving it back and clearing its slot. lastError_ is shared by
 * both: each failure overwrites it, so it keeps the code of the latest one.
 */
#include "keymaterial/WorkingMemory.h"

#include <cstring>

#include "platform/LockedMemory.h"
#include "platform/Wipe.h"

namespace keymill {

int32_t WorkingMemory::Allocate() {
    // Held buffers are skipped, so a call after a failure resumes at the first missing buffer.
    for (int i = kA; i < kBufferCount; ++i) {
        auto b = static_cast<Buffer>(i);
        if (address_[b] != nullptr) {
            continue;
        }
        if (!IsLocked(b)) {
            uint8_t* p = AllocateBulkMemory(kSizes[b]);
            if (p == nullptr) {
                lastError_ = 1;
                return 0;
            }
            address_[b] = p;
            // Only C is filled with kFillC.
            if (b == kC) {
                std::memset(p, kFillC, kSizes[b]);
            }
            continue;
        }
        uint8_t* p = nullptr;
        if (int code = MapPrivatePages(kSizes[b], p); code != 0) {
            lastError_ = code;
            return 0;
        }
        if (int code = LockPages(p, kSizes[b]); code != 0) {
            // A buffer that cannot be pinned is given back at once rather than
            // left to hold key material on pages that may be swapped out.
            lastError_ = code;
            (void)UnmapPages(p, kSizes[b]);
            return 0;
        }
        address_[b] = p;
    }
    return 1;
}

int32_t WorkingMemory::Release() {
    int32_t result = 1;
    for (int i = kA; i < kBufferCount; ++i) {
        auto b = static_cast<Buffer>(i);
        uint8_t* p = address_[b];
        if (p == nullptr) {
            continue;
        }
        // Wiping comes first because the address is no longer usable once it is freed or unmapped.
        Wipe(p, kSizes[b]);
        if (!IsLocked(b)) {
            if (!FreeBulkMemory(p, kSizes[b])) {
                lastError_ = 1;
                result = 0;
            }
        } else {
            // Unmapping is tried even when unlocking fails.
            if (int code = UnlockPages(p, kSizes[b]); code != 0) {
                lastError_ = code;
                result = 0;
            }
            if (int code = UnmapPages(p, kSizes[b]); code != 0) {
                lastError_ = code;
                result = 0;
            }
        }
        // The slot is cleared even after a failure, so a later Release or the destructor never
        // touches these pages again.
        address_[b] = nullptr;
    }
    return result;
}

bool WorkingMemory::Complete() const noexcept {
    for (uint8_t* p : address_) {
        if (p == nullptr) {
            return false;
        }
    }
    return true;
}

}  // namespace keymill
