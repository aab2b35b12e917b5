/*
 * Converts between Unix seconds and local calendar dates with the C runtime's time zone rules.
 */
#include "platform/local_time.h"

#include <ctime>

bool localDateOf(int64_t unixTime, LocalDate& date) {
    const __time64_t moment = unixTime;
    tm parts{};
    if (_localtime64_s(&parts, &moment) != 0) return false;
    date = {parts.tm_year + 1900, parts.tm_mon + 1, parts.tm_mday};
    return true;
}

bool localDayStart(const LocalDate& date, int64_t& unixTime) {
    tm parts = midnightParts(date);
    const __time64_t moment = _mktime64(&parts);
    // -1 is the runtime's failure value; unixTime then keeps its old content.
    if (moment == -1) return false;
    unixTime = moment;
    return true;
}
