/*
 * Tests the WorkingMemory allocator: the size and first fill of each buffer, and that the small
 * buffers D to H are page-aligned, locked in RAM, left out of core dumps and on pages of their
 * own. Helpers read the kernel's view of the process from /proc: VmFlagsOf gives the flags of the
 * mapping that holds an address, and LockedKilobytes the locked total. Lock failures are produced
 * either with FailLockPagesForTesting or by lowering RLIMIT_MEMLOCK in a thread that has given up
 * CAP_IPC_LOCK. In each failure case shown, allocation stops at F with A to E held, a later
 * Allocate completes it, and Release frees whatever was obtained.
 */
#include <linux/capability.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

#include "keymaterial/WorkingMemory.h"
#include "platform/LockedMemory.h"

namespace keymill {
namespace {

using B = WorkingMemory::Buffer;

// True for an empty span as well.
bool AllBytesAre(std::span<const uint8_t> bytes, uint8_t value) {
    return std::all_of(bytes.begin(), bytes.end(), [value](uint8_t b) { return b == value; });
}

// The VmFlags of the mapping that holds `address`, from /proc/self/smaps.
std::string VmFlagsOf(const void* address) {
    auto at = reinterpret_cast<uintptr_t>(address);
    std::ifstream smaps("/proc/self/smaps");
    std::string line;
    bool inside = false;
    while (std::getline(smaps, line)) {
        uintptr_t start = 0;
        uintptr_t end = 0;
        char dash = 0;
        std::istringstream head(line);
        // Field lines such as AnonHugePages: begin with a hex digit, so the hex read can succeed
        // on them; only a mapping header has a '-' right after the first number.
        if (head >> std::hex >> start >> dash >> end && dash == '-') {
            // Each mapping header decides whether the field lines that follow belong to the
            // mapping holding the address.
            inside = start <= at && at < end;
            continue;
        }
        if (inside && line.rfind("VmFlags:", 0) == 0) {
            // Drops the label and adds a trailing space, so every two-letter flag, the last one
            // included, can be found as " xx ".
            return line.substr(8) + " ";
        }
    }
    // Empty when no mapping holds the address.
    return {};
}

long LockedKilobytes() {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind("VmLck:", 0) == 0) {
            // std::stol skips the leading blanks and stops at " kB", giving the count in
            // kilobytes; 0 when the line is absent.
            return std::stol(line.substr(6));
        }
    }
    return 0;
}

TEST(WorkingMemory, AllocateGivesZeroBuffersAndCFilledWithCC) {
    WorkingMemory m;
    ASSERT_EQ(m.Allocate(), 1);
    EXPECT_TRUE(m.Complete());
    for (int i = 0; i < WorkingMemory::kBufferCount; ++i) {
        auto b = static_cast<B>(i);
        SCOPED_TRACE(i);
        ASSERT_NE(m.Address(b), nullptr);
        EXPECT_EQ(m.Bytes(b).size(), WorkingMemory::kSizes[b]);
        // C alone starts filled with 0xCC; every other buffer starts zeroed.
        EXPECT_TRUE(AllBytesAre(m.Bytes(b), b == B::kC ? 0xCC : 0x00));
    }
    EXPECT_EQ(m.Bytes(B::kA).size(), 3375104u);
    EXPECT_EQ(m.Bytes(B::kC).size(), 131072u);
    EXPECT_EQ(m.Bytes(B::kF).size(), 96u);
}

TEST(WorkingMemory, SmallBuffersAreLockedUndumpedAndOnPagesOfTheirOwn) {
    WorkingMemory m;
    ASSERT_EQ(m.Allocate(), 1);
    const auto page = static_cast<uintptr_t>(sysconf(_SC_PAGESIZE));
    // D to H form a consecutive range of the enum.
    for (int i = B::kD; i <= B::kH; ++i) {
        auto b = static_cast<B>(i);
        SCOPED_TRACE(i);
        EXPECT_EQ(reinterpret_cast<uintptr_t>(m.Address(b)) % page, 0u);
        std::string flags = VmFlagsOf(m.Address(b));
        // In smaps VmFlags, lo marks locked pages and dd pages left out of core dumps.
        EXPECT_NE(flags.find(" lo "), std::string::npos) << flags;
        EXPECT_NE(flags.find(" dd "), std::string::npos) << flags;
        // Each buffer's page number is compared with those of all earlier buffers in the range, so
        // no two share a page.
        for (int j = B::kD; j < i; ++j) {
            EXPECT_NE(reinterpret_cast<uintptr_t>(m.Address(static_cast<B>(j))) / page,
                      reinterpret_cast<uintptr_t>(m.Address(b)) / page);
        }
    }
}

TEST(WorkingMemory, ReleaseClearsEveryAddressAndASecondReleaseDoesNothing) {
    WorkingMemory m;
    ASSERT_EQ(m.Allocate(), 1);
    EXPECT_EQ(m.Release(), 1);
    for (int i = 0; i < WorkingMemory::kBufferCount; ++i) {
        EXPECT_EQ(m.Address(static_cast<B>(i)), nullptr);
    }
    // Release on a released object does nothing and still reports success.
    EXPECT_EQ(m.Release(), 1);
    EXPECT_FALSE(m.Complete());
}

void ExpectStoppedAtF(const WorkingMemory& m) {
    // Buffers are obtained in enum order, so a failure at F leaves A to E held and F to H unset.
    for (int i = B::kA; i <= B::kE; ++i) {
        EXPECT_NE(m.Address(static_cast<B>(i)), nullptr) << i;
    }
    for (int i = B::kF; i <= B::kH; ++i) {
        EXPECT_EQ(m.Address(static_cast<B>(i)), nullptr) << i;
    }
}

TEST(WorkingMemory, LockFailureAtFKeepsAToEForRelease) {
    WorkingMemory m;
    FailLockPagesForTesting(3, ENOMEM);  // D and E lock, F does not
    EXPECT_EQ(m.Allocate(), 0);
    // Switched off before any check, so the second Allocate below runs without injected failures.
    FailLockPagesForTesting(0, 0);
    EXPECT_EQ(m.LastError(), ENOMEM);
    ExpectStoppedAtF(m);
    // C keeps its 0xCC fill when a later step fails.
    EXPECT_TRUE(AllBytesAre(m.Bytes(B::kC), 0xCC));

    // A later call completes what is missing without touching what is held.
    uint8_t* a = m.Address(B::kA);
    m.Bytes(B::kA)[0] = 7;
    EXPECT_EQ(m.Allocate(), 1);
    // Same address and same byte: held buffers are neither allocated again nor refilled.
    EXPECT_EQ(m.Address(B::kA), a);
    EXPECT_EQ(m.Bytes(B::kA)[0], 7);
    EXPECT_TRUE(m.Complete());
    EXPECT_EQ(m.Release(), 1);
}

TEST(WorkingMemory, PartialAllocationIsReleasedByRelease) {
    WorkingMemory m;
    FailLockPagesForTesting(3, EPERM);
    EXPECT_EQ(m.Allocate(), 0);
    FailLockPagesForTesting(0, 0);
    EXPECT_EQ(m.LastError(), EPERM);
    // Release copes with a partial allocation and clears every address.
    EXPECT_EQ(m.Release(), 1);
    for (int i = 0; i < WorkingMemory::kBufferCount; ++i) {
        EXPECT_EQ(m.Address(static_cast<B>(i)), nullptr);
    }
}

// Takes CAP_IPC_LOCK out of the calling thread's effective set, so that the
// locked-memory limit applies even when the tests run as root.
bool DropIpcLockForThisThread() {
    // Version 3 of the capability interface uses two 32-bit data words, hence the two-element
    // array.
    __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
    __user_cap_data_struct data[2]{};
    if (syscall(SYS_capget, &header, data) != 0) {
        return false;
    }
    // CAP_IPC_LOCK / 32 picks the word and % 32 the bit; only the effective set changes, the
    // permitted set stays.
    data[CAP_IPC_LOCK / 32].effective &= ~(1u << (CAP_IPC_LOCK % 32));
    // Linux keeps capabilities per thread, so only the calling thread loses the privilege.
    return syscall(SYS_capset, &header, data) == 0;
}

TEST(WorkingMemory, LowLockedMemoryLimitIsAFailureNotACrash) {
    struct rlimit old {};
    ASSERT_EQ(getrlimit(RLIMIT_MEMLOCK, &old), 0);
    const long page = sysconf(_SC_PAGESIZE);
    // Room for D and E on top of whatever the process has locked already.
    struct rlimit lowered = old;
    // E.g. with 16 kB locked already and 4096-byte pages the soft limit becomes 16384 + 8192 =
    // 24576 bytes, room for D and E but not for F.
    lowered.rlim_cur = static_cast<rlim_t>(LockedKilobytes() * 1024 + 2 * page);
    // An unprivileged process cannot raise its soft limit above the hard one.
    if (old.rlim_max != RLIM_INFINITY && lowered.rlim_cur > old.rlim_max) {
        GTEST_SKIP() << "the hard limit leaves no room for the test";
    }
    ASSERT_EQ(setrlimit(RLIMIT_MEMLOCK, &lowered), 0);

    WorkingMemory m;
    bool dropped = false;
    int32_t result = -1;
    // The worker drops the capability so the main thread keeps its own, while the lowered limit
    // applies to the whole process.
    std::thread worker([&] {
        dropped = DropIpcLockForThisThread();
        if (dropped) {
            result = m.Allocate();
        }
    });
    worker.join();
    // The old limit is restored before any check or skip, so the rest of the run never sees the
    // lowered limit.
    setrlimit(RLIMIT_MEMLOCK, &old);
    if (!dropped) {
        GTEST_SKIP() << "cannot give up the privilege to lock memory";
    }
    // Running out of lockable memory must come back as 0 with ENOMEM, not as a crash.
    EXPECT_EQ(result, 0);
    EXPECT_EQ(m.LastError(), ENOMEM);
    ExpectStoppedAtF(m);
    EXPECT_EQ(m.Release(), 1);
}

}  // namespace
}  // namespace keymill
