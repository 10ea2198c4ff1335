#include <windows.h>

#include <atomic>

#include "platform/StopRequest.h"

namespace keymill {

namespace {

std::atomic<bool> g_stopRequested{false};

BOOL WINAPI OnConsoleControl(DWORD event) {
    g_stopRequested.store(true);
    if (event == CTRL_CLOSE_EVENT || event == CTRL_LOGOFF_EVENT || event == CTRL_SHUTDOWN_EVENT) {
        // The system ends the process as soon as this handler returns; waiting
        // here gives the work the moment it needs to remove its temporary
        // files. The process ends earlier when the work is done.
        ::Sleep(4000);
    }
    return TRUE;
}

}  // namespace

void WatchStopRequests() {
    g_stopRequested.store(false);
    (void)::SetConsoleCtrlHandler(OnConsoleControl, TRUE);
}

void UnwatchStopRequests() {
    (void)::SetConsoleCtrlHandler(OnConsoleControl, FALSE);
}

bool StopRequested() noexcept {
    return g_stopRequested.load();
}

}  // namespace keymill
