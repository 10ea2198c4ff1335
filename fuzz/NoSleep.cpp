// The generator link pauses for whole seconds between commands and yields
// the processor while a transfer runs (a device needs that; a fuzz run does
// not, and on a busy machine every yield hands a whole time slice to others).
// This fuzz target's own nanosleep and sched_yield replace the C library's, so
// std::this_thread::sleep_for and yield return at once and an input costs
// microseconds. Only the generator target links this file.

#include <sched.h>
#include <time.h>

extern "C" int sched_yield() noexcept {
    return 0;
}

extern "C" int nanosleep(const struct timespec*, struct timespec* remaining) {
    if (remaining != nullptr) {
        remaining->tv_sec = 0;
        remaining->tv_nsec = 0;
    }
    return 0;
}

extern "C" int clock_nanosleep(clockid_t, int, const struct timespec*, struct timespec* remaining) {
    if (remaining != nullptr) {
        remaining->tv_sec = 0;
        remaining->tv_nsec = 0;
    }
    return 0;
}
