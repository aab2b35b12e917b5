// The local calendar: which day a moment falls on where the user is, and the
// moment a local day starts. Date terms of the query (today, thisweek,
// 2024-06) are days of the user's calendar, not of UTC.
#pragma once

#include <cstdint>
#include <ctime>

struct LocalDate {
    int year = 1970;
    int month = 1;  // 1 to 12
    int day = 1;    // 1 to 31
};

// The local date of a Unix time; false when the system cannot tell.
bool localDateOf(int64_t unixTime, LocalDate& date);

// The Unix time at which the local date starts (its first second that
// exists, across a change of clocks); false when the system cannot tell.
bool localDayStart(const LocalDate& date, int64_t& unixTime);

// The broken-down local time of a date's midnight, for the system's mktime
// (summer time left for it to decide).
inline tm midnightParts(const LocalDate& date) {
    tm parts{};
    parts.tm_year = date.year - 1900;
    parts.tm_mon = date.month - 1;
    parts.tm_mday = date.day;
    parts.tm_isdst = -1;
    return parts;
}
