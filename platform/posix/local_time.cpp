/*
 * Converts between Unix seconds and calendar dates in the process's time zone; on failure both
 * functions return false and leave the output untouched.
 */
#include "platform/local_time.h"

#include <ctime>

bool localDateOf(int64_t unixTime, LocalDate& date) {
    const time_t moment = static_cast<time_t>(unixTime);
    tm parts{};
    if (localtime_r(&moment, &parts) == nullptr) return false;
    // tm counts years from 1900 and months from 0: 124 and 0 become 2024 and 1.
    date = {parts.tm_year + 1900, parts.tm_mon + 1, parts.tm_mday};
    return true;
}

bool localDayStart(const LocalDate& date, int64_t& unixTime) {
    tm parts = midnightParts(date);
    const time_t moment = mktime(&parts);
    if (moment == static_cast<time_t>(-1)) return false;
    unixTime = static_cast<int64_t>(moment);
    return true;
}
