#include <windows.h>

#include "platform/ProcessHardening.h"
#include "platform/SystemError.h"

namespace keymill {

namespace {

// Looked up at run time: SetProcessDEPPolicy exists only for 32-bit processes
// (64-bit ones always run with DEP), WerSetFlags only on newer systems.
template <typename Function>
Function KernelFunction(const char* name) {
    HMODULE kernel = ::GetModuleHandleW(L"kernel32.dll");
    if (kernel == nullptr) {
        return nullptr;
    }
    return reinterpret_cast<Function>(reinterpret_cast<void*>(::GetProcAddress(kernel, name)));
}

constexpr UINT kNoCrashBoxes = SEM_FAILCRITICALERRORS | SEM_NOGPFAULTERRORBOX;

}  // namespace

Status EnableExecutionPrevention() {
    using SetPolicy = BOOL(WINAPI*)(DWORD);
    auto setPolicy = KernelFunction<SetPolicy>("SetProcessDEPPolicy");
    if (setPolicy == nullptr || sizeof(void*) == 8) {
        return err::kOk;
    }
    constexpr DWORD kPermanent = 1;  // PROCESS_DEP_ENABLE
    if (!setPolicy(kPermanent)) {
        return StatusFromLastSystemError();
    }
    return err::kOk;
}

Status ForbidCoreDumps() {
    // No fault dialog and no error report of a crashed process: a report
    // carries a dump of the memory, and the memory holds key material.
    ::SetErrorMode(::GetErrorMode() | kNoCrashBoxes);
    using SetWerFlags = HRESULT(WINAPI*)(DWORD);
    if (auto setFlags = KernelFunction<SetWerFlags>("WerSetFlags"); setFlags != nullptr) {
        constexpr DWORD kNoHeap = 0x1;  // a report, if one is made, leaves out the heap
        (void)setFlags(kNoHeap);
    }
    return err::kOk;
}

bool CoreDumpsForbidden() {
    return (::GetErrorMode() & kNoCrashBoxes) == kNoCrashBoxes;
}

}  // namespace keymill
