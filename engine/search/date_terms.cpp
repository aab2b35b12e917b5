/*
 * Turns a typed date condition into an inclusive range of Unix seconds, low to high. A span back
 * from now, such as 7d, is tried first on the whole value and needs no calendar. Otherwise the
 * text is split at ".." or stripped of a comparison sign, and each date in it becomes a half-open
 * span of local day numbers, then the seconds at which those days start. The clock can be pinned
 * process-wide through one shared atomic, but the range reader uses only the time its caller
 * passes in.
 */
#include "engine/search/date_terms.h"

#include <atomic>
#include <chrono>
#include <string>

#include "base/ascii.h"
#include "platform/local_time.h"

namespace {

// Marks the clock as running, so this one value cannot itself be a fixed time.
constexpr int64_t noFixedNow = INT64_MIN;

std::atomic<int64_t>& fixedNow() {
    static std::atomic<int64_t> now{noFixedNow};
    return now;
}

// Days since 1970-01-01 of a proleptic Gregorian date, and back.
int64_t daysFromCivil(int year, int month, int day) {
    // Years are counted from March, which puts a leap day at the very end of the year: 1 March is
    // dayOfYear 0, 29 February is 365. January and February therefore belong to the year before.
    const int64_t y = year - (month <= 2 ? 1 : 0);
    // Division truncates toward zero, so negative years are shifted first to round down; yearOfEra
    // then stays within 0 to 399.
    const int64_t era = (y >= 0 ? y : y - 399) / 400;
    const int64_t yearOfEra = y - era * 400;
    const int64_t dayOfYear = (153 * (month + (month > 2 ? -3 : 9)) + 2) / 5 + day - 1;
    const int64_t dayOfEra = yearOfEra * 365 + yearOfEra / 4 - yearOfEra / 100 + dayOfYear;
    // An era of 400 years has 146097 days, and 719468 moves day 0 from 0000-03-01 to 1970-01-01.
    // For that date: era 4, dayOfEra 135080, and 584388 + 135080 - 719468 = 0.
    return era * 146097 + dayOfEra - 719468;
}

LocalDate civilFromDays(int64_t days) {
    days += 719468;
    const int64_t era = (days >= 0 ? days : days - 146096) / 146097;
    const int64_t dayOfEra = days - era * 146097;
    // Takes out the leap days so that dividing by 365 gives the year. The last term matters only
    // on the era's final day, 146096, which would otherwise give year 400 instead of 399.
    const int64_t yearOfEra = (dayOfEra - dayOfEra / 1460 + dayOfEra / 36524 - dayOfEra / 146096) / 365;
    const int64_t dayOfYear = dayOfEra - (365 * yearOfEra + yearOfEra / 4 - yearOfEra / 100);
    // Month counted from March as 0, so 10 and 11 are January and February, which return to the
    // next calendar year below.
    const int64_t mp = (5 * dayOfYear + 2) / 153;
    const int day = static_cast<int>(dayOfYear - (153 * mp + 2) / 5 + 1);
    const int month = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
    return {static_cast<int>(yearOfEra + era * 400 + (month <= 2 ? 1 : 0)), month, day};
}

int daysInMonth(int year, int month) {
    static constexpr int lengths[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
    return month == 2 && leap ? 29 : lengths[month - 1];
}

// Local days [first, end) as calendar day numbers.
struct DaySpan {
    int64_t first;
    int64_t end;
};

DaySpan monthSpan(int year, int month) {
    // The end is the first day of the following month, so no month length is needed; December
    // rolls over into January.
    const int nextYear = month == 12 ? year + 1 : year;
    const int nextMonth = month == 12 ? 1 : month + 1;
    return {daysFromCivil(year, month, 1), daysFromCivil(nextYear, nextMonth, 1)};
}

DaySpan yearSpan(int year) { return {daysFromCivil(year, 1, 1), daysFromCivil(year + 1, 1, 1)}; }

// Reads exactly `count` digits at text[at...].
bool readDigits(std::u16string_view text, size_t at, size_t count, int& value) {
    // Checked before any character is read. On success the text is known to reach at + count,
    // which readDays relies on when it indexes the separators.
    if (at + count > text.size()) return false;
    value = 0;
    for (size_t i = at; i < at + count; ++i) {
        if (text[i] < u'0' || text[i] > u'9') return false;
        value = value * 10 + (text[i] - u'0');
    }
    return true;
}

// A calendar word or a written date, as the local days it covers.
bool readDays(std::u16string_view text, const LocalDate& today, DaySpan& span) {
    const int64_t day = daysFromCivil(today.year, today.month, today.day);
    // 1970-01-01 was a Thursday; Monday is 0.
    const int64_t weekday = ((day + 3) % 7 + 7) % 7;
    const int lastMonthYear = today.month == 1 ? today.year - 1 : today.year;
    const int lastMonth = today.month == 1 ? 12 : today.month - 1;
    const struct {
        std::u16string_view word;
        DaySpan span;
    } words[] = {
        {u"today", {day, day + 1}},
        {u"yesterday", {day - 1, day}},
        {u"thisweek", {day - weekday, day - weekday + 7}},
        {u"lastweek", {day - weekday - 7, day - weekday}},
        {u"thismonth", monthSpan(today.year, today.month)},
        {u"lastmonth", monthSpan(lastMonthYear, lastMonth)},
        {u"thisyear", yearSpan(today.year)},
        {u"lastyear", yearSpan(today.year - 1)},
    };
    for (const auto& word : words) {
        if (text == word.word) {
            span = word.span;
            return true;
        }
    }
    int year = 0;
    int month = 0;
    int dayOfMonth = 0;
    // The length decides the precision: 4 characters are a year, 7 a month, 10 a day. Month and
    // day need two digits, so 2024-1 is refused.
    if (!readDigits(text, 0, 4, year) || year < 1970) return false;
    if (text.size() == 4) {
        span = yearSpan(year);
        return true;
    }
    if (text[4] != u'-' || !readDigits(text, 5, 2, month) || month < 1 || month > 12) return false;
    if (text.size() == 7) {
        span = monthSpan(year, month);
        return true;
    }
    if (text.size() != 10 || text[7] != u'-' || !readDigits(text, 8, 2, dayOfMonth) || dayOfMonth < 1 ||
        dayOfMonth > daysInMonth(year, month)) {
        return false;
    }
    const int64_t first = daysFromCivil(year, month, dayOfMonth);
    span = {first, first + 1};
    return true;
}

bool dayStart(int64_t day, int64_t& unixTime) { return localDayStart(civilFromDays(day), unixTime); }

// 7d, 12h, 3w: back from now.
bool readSpan(std::u16string_view text, int64_t now, int64_t& low) {
    // At most seven digits and a unit, so even 9999999w is about 6e12 seconds and cannot overflow
    // the count or the product. low is written only on success; 3w sets it to now - 1814400.
    if (text.size() < 2 || text.size() > 8) return false;
    int64_t count = 0;
    for (size_t i = 0; i + 1 < text.size(); ++i) {
        if (text[i] < u'0' || text[i] > u'9') return false;
        count = count * 10 + (text[i] - u'0');
    }
    int64_t unit = 0;
    switch (text.back()) {
        case u'h': unit = 3600; break;
        case u'd': unit = 86400; break;
        case u'w': unit = 7 * 86400; break;
        default: return false;
    }
    low = now - count * unit;
    return true;
}

}  // namespace

int64_t queryClockNow() {
    const int64_t fixed = fixedNow().load();
    if (fixed != noFixedNow) return fixed;
    return std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch())
        .count();
}

void fixQueryClock(std::optional<int64_t> now) { fixedNow().store(now ? *now : noFixedNow); }

bool readDateRange(std::u16string_view value, int64_t now, int64_t& low, int64_t& high) {
    // Owns the lower-cased characters that every view below points into.
    const std::u16string text = asciiLower(value);
    std::u16string_view rest = text;
    if (readSpan(rest, now, low)) {
        high = INT64_MAX;
        return true;
    }
    LocalDate today;
    if (!localDateOf(now, today)) return false;
    // The first and the last second of a span of days.
    const auto bounds = [&](std::u16string_view part, int64_t& first, int64_t& last) {
        DaySpan days;
        int64_t end = 0;
        if (!readDays(part, today, days) || !dayStart(days.first, first) || !dayStart(days.end, end)) return false;
        // The end is the start of the following day rather than a fixed 86400 seconds on, so days
        // lengthened or shortened by a clock change are covered whole.
        last = end - 1;
        return true;
    };
    // From here low and high are overwritten even if the value is then refused, so callers may use
    // them only after true.
    low = INT64_MIN;
    high = INT64_MAX;
    int64_t first = 0;
    int64_t last = 0;
    // An empty side stays open: 2024.. has no upper limit. With both sides, the range runs from
    // the first second of the left span to the last second of the right one.
    if (const size_t dots = rest.find(u".."); dots != std::u16string_view::npos) {
        const std::u16string_view from = rest.substr(0, dots);
        const std::u16string_view to = rest.substr(dots + 2);
        if (from.empty() && to.empty()) return false;
        if (!from.empty()) {
            if (!bounds(from, first, last)) return false;
            low = first;
        }
        if (!to.empty()) {
            if (!bounds(to, first, last)) return false;
            high = last;
        }
        // Refuses a reversed range such as today..yesterday.
        return low <= high;
    }
    std::u16string_view comparison;
    // Two-character signs come first; otherwise >=2024 would match > and leave =2024, which is no
    // date.
    for (const std::u16string_view sign : {u">=", u"<=", u">", u"<", u"="}) {
        if (rest.starts_with(sign)) {
            comparison = sign;
            rest.remove_prefix(sign.size());
            break;
        }
    }
    if (!bounds(rest, first, last)) return false;
    // Comparisons treat the span as a whole: >2024-01 starts on 1 February, >=2024-01 on 1
    // January, and <2024-01 ends one second before 1 January. No sign means the same as =.
    if (comparison == u">") low = last + 1;
    else if (comparison == u">=") low = first;
    else if (comparison == u"<") high = first - 1;
    else if (comparison == u"<=") high = last;
    else {
        low = first;
        high = last;
    }
    return true;
}
