/*
 * Reads the local wall-clock time from Windows and turns a time of day into seconds since
 * midnight.
 */
#include <windows.h>

#include "platform/Clock.h"

namespace keymill {

LocalTime LocalTimeNow() {
    SYSTEMTIME now{};
    ::GetLocalTime(&now);
    LocalTime t;
    t.year = now.wYear;
    t.month = now.wMonth;
    t.day = now.wDay;
    t.hour = now.wHour;
    t.minute = now.wMinute;
    t.second = now.wSecond;
    t.millisecond = now.wMilliseconds;
    return t;
}

// For example 01:02:03.500 gives 3600 + 120 + 3 + 0.5 = 3723.5 seconds.
double SecondsSinceMidnight(const LocalTime& t) {
    return t.hour * 3600.0 + t.minute * 60.0 + t.second + t.millisecond / 1000.0;
}

}  // namespace keymill
