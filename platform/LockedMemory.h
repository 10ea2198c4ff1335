#pragma once
// Memory for the PAD engine's working set. Bulk memory is plain zero-filled
// heap memory; the small buffers that hold passphrase-derived bytes live on
// pages of their own that are pinned in physical memory (never written to swap)
// and left out of core dumps.
//
// Calls that can fail report the operating system's own error code (errno on
// POSIX, GetLastError() on Windows), 0 meaning success: the working memory keeps
// that code as its "last error".

#include <cstddef>
#include <cstdint>

namespace keymill {

// Zero-filled heap memory of `size` bytes; nullptr when memory runs out.
[[nodiscard]] uint8_t* AllocateBulkMemory(std::size_t size) noexcept;

// Gives bulk memory back; false when the system refused to take it.
[[nodiscard]] bool FreeBulkMemory(uint8_t* data, std::size_t size) noexcept;

// Zero-filled pages of their own covering `size` bytes, excluded from core dumps.
// On failure `out` is nullptr and the system error code is returned.
[[nodiscard]] int MapPrivatePages(std::size_t size, uint8_t*& out) noexcept;

// Pins the pages under [data, data + size) in physical memory.
[[nodiscard]] int LockPages(uint8_t* data, std::size_t size) noexcept;

// Undoes LockPages.
[[nodiscard]] int UnlockPages(uint8_t* data, std::size_t size) noexcept;

// Gives back pages from MapPrivatePages.
[[nodiscard]] int UnmapPages(uint8_t* data, std::size_t size) noexcept;

// Test seam: the `callNumber`-th LockPages call from now (1 = the next one)
// fails with `systemError` without locking anything; 0 turns the seam off.
// A process with the privilege to lock memory ignores RLIMIT_MEMLOCK, so tests
// that run as root need this to reach the failure path.
void FailLockPagesForTesting(int callNumber, int systemError) noexcept;

}  // namespace keymill
