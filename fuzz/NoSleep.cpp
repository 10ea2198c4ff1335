// The generator link pauses for whole seconds between commands (a device
// needs them; a fuzz run does not). This fuzz target's own nanosleep replaces
// the C library's, so std::this_thread::sleep_for returns at once and an
// input costs microseconds. Only the generator target links this file.

#include <time.h>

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
