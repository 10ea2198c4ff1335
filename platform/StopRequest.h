#pragma once
// The user's request to stop a console program (Ctrl-C, a termination signal,
// closing the console window) as a flag that long work polls, so the work ends
// through its own cancel path and leaves nothing half-written.

namespace keymill {

// Clears the flag and routes stop requests to it until UnwatchStopRequests,
// which puts the previous handling back. Not nested.
void WatchStopRequests();
void UnwatchStopRequests();

// True once a stop request arrived while watched.
[[nodiscard]] bool StopRequested() noexcept;

}  // namespace keymill
