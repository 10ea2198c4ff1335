/*
 * Reads the wall clock as local calendar fields with milliseconds, and turns such a time into
 * seconds since local midnight.
 */
#include <sys/time.h>
#include <time.h>

#include "platform/Clock.h"

namespace keymill {

LocalTime LocalTimeNow() {
    struct timespec now {};
    clock_gettime(CLOCK_REALTIME, &now);
    struct tm parts {};
    time_t seconds = now.tv_sec;
    localtime_r(&seconds, &parts);
    LocalTime t;
    t.year = parts.tm_year + 1900;
    t.month = parts.tm_mon + 1;
    t.day = parts.tm_mday;
    t.hour = parts.tm_hour;
    t.minute = parts.tm_min;
    t.second = parts.tm_sec;
    t.millisecond = static_cast<int>(now.tv_nsec / 1000000);
    return t;
}

double SecondsSinceMidnight(const LocalTime& t) {
    // Example: 01:02:03.500 gives 3600 + 120 + 3 + 0.5 = 3723.5.
    return t.hour * 3600.0 + t.minute * 60.0 + t.second + t.millisecond / 1000.0;
}

}  // namespace keymill
