#include <sys/mman.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>

#include "platform/LockedMemory.h"
#include "platform/MemoryPageCalls.h"

namespace keymill {

namespace {

std::size_t RoundUpToPages(std::size_t size) {
    long page = ::sysconf(_SC_PAGESIZE);
    auto pageSize = static_cast<std::size_t>(page > 0 ? page : 4096);
    return (size + pageSize - 1) / pageSize * pageSize;
}

}  // namespace

int MapPrivatePages(std::size_t size, uint8_t*& out) noexcept {
    out = nullptr;
    std::size_t length = RoundUpToPages(size == 0 ? 1 : size);
    void* p = ::mmap(nullptr, length, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (p == MAP_FAILED) {
        return errno;
    }
    // Key material must not end up in a core file; a kernel that cannot promise
    // that does not get the buffer.
    if (::madvise(p, length, MADV_DONTDUMP) != 0) {
        int code = errno;
        ::munmap(p, length);
        return code;
    }
    out = static_cast<uint8_t*>(p);
    return 0;
}

int PinPages(uint8_t* data, std::size_t size) noexcept {
    // The system call itself: sanitizer runtimes turn the library's mlock into
    // a no-op, and those builds must lock just the same.
    if (::syscall(SYS_mlock, data, size) != 0) {
        return errno;
    }
    return 0;
}

int UnlockPages(uint8_t* data, std::size_t size) noexcept {
    if (::syscall(SYS_munlock, data, size) != 0) {
        return errno;
    }
    return 0;
}

int UnmapPages(uint8_t* data, std::size_t size) noexcept {
    if (::munmap(data, RoundUpToPages(size == 0 ? 1 : size)) != 0) {
        return errno;
    }
    return 0;
}

}  // namespace keymill
