#include <windows.h>

#include "platform/LockedMemory.h"
#include "platform/MemoryPageCalls.h"

namespace keymill {

namespace {

std::size_t RoundUpToPages(std::size_t size) {
    SYSTEM_INFO info{};
    ::GetSystemInfo(&info);
    const std::size_t page = info.dwPageSize != 0 ? info.dwPageSize : 4096;
    return (size + page - 1) / page * page;
}

// A process may lock only as much as its minimum working set allows, less a
// few pages the system keeps for itself; grow both bounds by `size` so the
// lock fits beside what is already locked.
bool GrowWorkingSet(std::size_t size) {
    HANDLE self = ::GetCurrentProcess();
    SIZE_T minimum = 0;
    SIZE_T maximum = 0;
    if (!::GetProcessWorkingSetSize(self, &minimum, &maximum)) {
        return false;
    }
    const SIZE_T extra = RoundUpToPages(size) + 16 * RoundUpToPages(1);
    return ::SetProcessWorkingSetSize(self, minimum + extra, maximum + extra) != 0;
}

}  // namespace

int MapPrivatePages(std::size_t size, uint8_t*& out) noexcept {
    // Committed pages come zero-filled. Windows writes no memory of a process to
    // a dump unless asked (crash reports are switched off at start-up).
    out = nullptr;
    void* p = ::VirtualAlloc(nullptr, RoundUpToPages(size == 0 ? 1 : size),
                             MEM_RESERVE | MEM_COMMIT, PAGE_READWRITE);
    if (p == nullptr) {
        return static_cast<int>(::GetLastError());
    }
    out = static_cast<uint8_t*>(p);
    return 0;
}

int PinPages(uint8_t* data, std::size_t size) noexcept {
    if (::VirtualLock(data, size)) {
        return 0;
    }
    DWORD code = ::GetLastError();
    if (code == ERROR_WORKING_SET_QUOTA && GrowWorkingSet(size) && ::VirtualLock(data, size)) {
        return 0;
    }
    if (code == ERROR_WORKING_SET_QUOTA) {
        code = ::GetLastError();
    }
    return static_cast<int>(code);
}

int UnlockPages(uint8_t* data, std::size_t size) noexcept {
    if (!::VirtualUnlock(data, size)) {
        return static_cast<int>(::GetLastError());
    }
    return 0;
}

int UnmapPages(uint8_t* data, std::size_t /*size*/) noexcept {
    if (!::VirtualFree(data, 0, MEM_RELEASE)) {
        return static_cast<int>(::GetLastError());
    }
    return 0;
}

}  // namespace keymill
