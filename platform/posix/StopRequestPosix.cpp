/*
 * Turns SIGINT and SIGTERM into a flag that the program polls with StopRequested.
 * WatchStopRequests clears the flag, installs the handler and remembers the earlier handlers;
 * UnwatchStopRequests puts those back.
 */
#include <atomic>
#include <csignal>

#include "platform/StopRequest.h"

namespace keymill {

namespace {

std::atomic<bool> g_stopRequested{false};
// A signal handler may only touch lock-free atomics, so the build stops where atomic<bool> is not
// lock-free.
static_assert(std::atomic<bool>::is_always_lock_free);

void (*g_previousInt)(int) = SIG_DFL;
void (*g_previousTerm)(int) = SIG_DFL;

extern "C" void OnStopSignal(int) {
    g_stopRequested.store(true);
}

}  // namespace

void WatchStopRequests() {
    g_stopRequested.store(false);
    g_previousInt = std::signal(SIGINT, OnStopSignal);
    g_previousTerm = std::signal(SIGTERM, OnStopSignal);
}

void UnwatchStopRequests() {
    // SIG_ERR means the earlier install failed, so the default action is restored instead.
    std::signal(SIGINT, g_previousInt == SIG_ERR ? SIG_DFL : g_previousInt);
    std::signal(SIGTERM, g_previousTerm == SIG_ERR ? SIG_DFL : g_previousTerm);
}

bool StopRequested() noexcept {
    return g_stopRequested.load();
}

}  // namespace keymill
