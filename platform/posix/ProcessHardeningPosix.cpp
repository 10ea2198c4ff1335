#include <sys/prctl.h>
#include <sys/resource.h>

#include "platform/ProcessHardening.h"
#include "platform/SystemError.h"

namespace keymill {

Status EnableExecutionPrevention() {
    // The loader maps stacks and heaps without execute permission for every
    // process already; there is no switch to throw.
    return err::kOk;
}

Status ForbidCoreDumps() {
    Status result = err::kOk;
    struct rlimit none {};
    none.rlim_cur = 0;
    none.rlim_max = 0;
    if (::setrlimit(RLIMIT_CORE, &none) != 0) {
        result = StatusFromLastSystemError();
    }
    // Not dumpable also means no core file whatever the limit says, and no
    // ptrace or /proc/PID/mem access by the user's other processes.
    if (::prctl(PR_SET_DUMPABLE, 0, 0, 0, 0) != 0 && result == err::kOk) {
        result = StatusFromLastSystemError();
    }
    return result;
}

bool CoreDumpsForbidden() {
    struct rlimit limit {};
    if (::getrlimit(RLIMIT_CORE, &limit) != 0) {
        return false;
    }
    return limit.rlim_cur == 0 && ::prctl(PR_GET_DUMPABLE, 0, 0, 0, 0) == 0;
}

}  // namespace keymill
