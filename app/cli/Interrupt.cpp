/*
 * Ties InterruptGuard's lifetime to watching stop requests, and Interrupted reads that stop flag.
 */
#include "app/cli/Interrupt.h"

#include "platform/StopRequest.h"

namespace keymill::cli {

InterruptGuard::InterruptGuard() {
    WatchStopRequests();
}

InterruptGuard::~InterruptGuard() {
    UnwatchStopRequests();
}

bool Interrupted() noexcept {
    return StopRequested();
}

}  // namespace keymill::cli
