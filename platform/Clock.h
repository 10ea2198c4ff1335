#pragma once
// The local time of day, for the few values that come from it (seeds, log
// stamps, file-name stamps). Durations use std::chrono::steady_clock instead.

namespace keymill {

struct LocalTime {
    int year = 0;
    int month = 0;  // 1..12
    int day = 0;    // 1..31
    int hour = 0;
    int minute = 0;
    int second = 0;
    int millisecond = 0;
};

[[nodiscard]] LocalTime LocalTimeNow();

// Seconds since local midnight with millisecond resolution.
[[nodiscard]] double SecondsSinceMidnight(const LocalTime& t);

}  // namespace keymill
