/*
 * Turns numbers into the text a user reads, reads back the sizes and dates a user types, and makes
 * text fit to print on a terminal. The two readers work from the left and accept the string as a
 * whole or return nothing, so an unknown tail is a refusal. A date with an offset becomes Unix
 * seconds by calendar arithmetic here, while one without goes through mktime and depends on the
 * system's time zone. Both escapers share one byte scan, whose flag changes how bytes below 0x80
 * are treated.
 */
#include "cli/host_text.h"

#include <cctype>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <ctime>

#include "base/ascii.h"
#include "base/size_text.h"
#include "cli/console.h"

std::string formatSize(uint64_t bytes) { return formatSize(bytes, sizeUnits); }

std::string formatDate(int64_t unixSeconds) {
    // The epoch itself counts as unknown too, so 1970-01-01 00:00 UTC is shown as a dash.
    if (unixSeconds == 0) return "-";
    const std::tm parts = localTime(static_cast<std::time_t>(unixSeconds));
    char text[64];
    // tm counts years from 1900 and months from 0, hence the two additions.
    std::snprintf(text, sizeof text, "%04d-%02d-%02d %02d:%02d", parts.tm_year + 1900, parts.tm_mon + 1,
                  parts.tm_mday, parts.tm_hour, parts.tm_min);
    return text;
}

// Reads the number, lower-cases what follows and strips the byte suffix, which must leave nothing
// or one scale letter. "1.5KiB" gives 1.5 and "kib", then "k", then 1536. A blank before the unit
// stays in it, so "10 M" is refused.
std::optional<uint64_t> parseSize(std::string_view text) {
    double number = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), number);
    // from_chars also reads "inf" and "nan"; a NaN is not below 0, so the finite test is what
    // stops it.
    if (error != std::errc() || number < 0 || !std::isfinite(number)) return std::nullopt;
    std::string unit = asciiLower(std::string_view(end, text.data() + text.size()));
    // The longer suffix is tested first: "kib" also ends in "b" and would be left as "ki".
    if (unit.ends_with("ib")) unit.resize(unit.size() - 2);
    else if (unit.ends_with("b")) unit.pop_back();
    static const std::string_view letters = "kmgtpe";
    double scale = 1;
    if (unit.size() == 1 && letters.find(unit[0]) != std::string_view::npos) {
        // The letter's position gives the power: "k" at 0 is 1024, "g" at 2 is 1024 cubed.
        scale = std::pow(1024.0, static_cast<double>(letters.find(unit[0]) + 1));
    } else if (!unit.empty()) {
        return std::nullopt;
    }
    const double bytes = std::round(number * scale);
    // As a double the literal is 2^64, the first value too large for the cast below; "16E" lands
    // exactly there and is refused.
    if (bytes >= 18446744073709551615.0) return std::nullopt;
    return static_cast<uint64_t>(bytes);
}

namespace {

// Days since 1970-01-01 of a proleptic Gregorian date.
int64_t daysFromCivil(int64_t year, unsigned month, unsigned day) {
    // Years are counted from March, so a leap day comes last; January and February belong to the
    // year before.
    year -= month <= 2;
    // An era is 400 years, or 146097 days. Division truncates toward zero, so negative years are
    // shifted first to round down.
    const int64_t era = (year >= 0 ? year : year - 399) / 400;
    const unsigned yearOfEra = static_cast<unsigned>(year - era * 400);
    // Days since 1 March: January has month index 10, and (153 * 10 + 2) / 5 = 306 days precede
    // it.
    const unsigned dayOfYear = (153 * (month + (month > 2 ? -3 : 9)) + 2) / 5 + day - 1;
    const unsigned dayOfEra = yearOfEra * 365 + yearOfEra / 4 - yearOfEra / 100 + dayOfYear;
    // For 1970-01-01 the era is 4 and dayOfEra 135080, so 584388 + 135080 - 719468 = 0.
    return era * 146097 + static_cast<int64_t>(dayOfEra) - 719468;
}

// month indexes the table and must be 1 to 12; parseDate tests that earlier in the same condition.
unsigned daysInMonth(int year, int month) {
    static constexpr unsigned days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
    return month == 2 && leap ? 29 : days[month - 1];
}

// Checks its own bounds, so callers may ask beyond the end. On failure value may hold a partial
// number.
bool digits(std::string_view text, size_t at, size_t count, int& value) {
    if (at + count > text.size()) return false;
    value = 0;
    for (size_t i = at; i < at + count; ++i) {
        if (!std::isdigit(static_cast<unsigned char>(text[i]))) return false;
        value = value * 10 + (text[i] - '0');
    }
    return true;
}

}  // namespace

// Here at is the first byte not yet read: 10 after the date, 16 after hours and minutes, 19 after
// seconds.
std::optional<int64_t> parseDate(std::string_view text) {
    int year, month, day, hour = 0, minute = 0, second = 0;
    // The length test has to precede the reads of text[4] and text[7].
    if (!digits(text, 0, 4, year) || text.size() < 10 || text[4] != '-' || !digits(text, 5, 2, month) ||
        text[7] != '-' || !digits(text, 8, 2, day)) {
        return std::nullopt;
    }
    size_t at = 10;
    if (at < text.size() && (text[at] == 'T' || text[at] == 't' || text[at] == ' ')) {
        if (!digits(text, at + 1, 2, hour) || at + 3 >= text.size() || text[at + 3] != ':' ||
            !digits(text, at + 4, 2, minute)) {
            return std::nullopt;
        }
        at += 6;
        if (at < text.size() && text[at] == ':') {
            if (!digits(text, at + 1, 2, second)) return std::nullopt;
            at += 3;
        }
    }
    // mktime would carry 2023-02-29 into March: impossible dates are refused.
    if (month < 1 || month > 12 || day < 1 || static_cast<unsigned>(day) > daysInMonth(year, month) || hour > 23 ||
        minute > 59 || second > 60) {
        return std::nullopt;
    }
    // Stays empty when no zone is given, which selects the mktime path below.
    std::optional<int64_t> offsetSeconds;
    if (at < text.size()) {
        if ((text[at] == 'Z' || text[at] == 'z') && at + 1 == text.size()) {
            offsetSeconds = 0;
        } else if (text[at] == '+' || text[at] == '-') {
            int offsetHours, offsetMinutes;
            // An offset is exactly six bytes and ends the text; testing that first also keeps
            // text[at + 3] in bounds.
            if (at + 6 != text.size() || !digits(text, at + 1, 2, offsetHours) || text[at + 3] != ':' ||
                !digits(text, at + 4, 2, offsetMinutes) || offsetHours > 23 || offsetMinutes > 59) {
                return std::nullopt;
            }
            offsetSeconds = (text[at] == '-' ? -1 : 1) * (offsetHours * 3600 + offsetMinutes * 60);
        } else {
            return std::nullopt;
        }
    }
    if (offsetSeconds) {
        // Clocks east of UTC run ahead, so the offset is subtracted: 1970-01-01T02:00+02:00 gives
        // 7200 - 7200 = 0. A second of 60 carries into the next minute.
        return daysFromCivil(year, static_cast<unsigned>(month), static_cast<unsigned>(day)) * 86400 + hour * 3600 +
               minute * 60 + second - *offsetSeconds;
    }
    std::tm parts{};
    parts.tm_year = year - 1900;
    parts.tm_mon = month - 1;
    parts.tm_mday = day;
    parts.tm_hour = hour;
    parts.tm_min = minute;
    parts.tm_sec = second;
    // A negative value leaves it to mktime whether summer time applies on that date.
    parts.tm_isdst = -1;
    const std::time_t local = std::mktime(&parts);
    if (local == static_cast<std::time_t>(-1)) return std::nullopt;
    return static_cast<int64_t>(local);
}

namespace {

// The length in bytes of a character at text[i] that a terminal would obey
// or that reorders or splits what it shows: C1 controls (U+009B opens a
// sequence, U+009D a title), the bidirectional controls (U+202E shows
// "gnp.exe" as "exe.png") and the line and paragraph separators; 0 for any
// other character. codePoint receives the character.
size_t unsafeSequenceAt(std::string_view text, size_t i, char32_t& codePoint) {
    // Past the end a byte reads as 0, which fits no pattern below, so a sequence cut short is not
    // matched.
    const auto at = [&](size_t k) { return i + k < text.size() ? static_cast<unsigned char>(text[i + k]) : 0u; };
    const unsigned lead = at(0);
    if (lead == 0xC2 && at(1) >= 0x80 && at(1) < 0xA0) {
        codePoint = at(1);
        return 2;
    }
    if (lead == 0xD8 && at(1) == 0x9C) {  // U+061C arabic letter mark
        codePoint = 0x061C;
        return 2;
    }
    if (lead == 0xE2 && (at(1) == 0x80 || at(1) == 0x81) && at(2) >= 0x80 && at(2) < 0xC0) {
        // The lead byte supplies 0x2000 and the other two give six bits each: E2 80 AE is 0x2000 +
        // 0 + 0x2E = U+202E.
        const char32_t point = 0x2000 + ((at(1) & 0x3F) << 6) + (at(2) & 0x3F);
        const bool unsafe = point == 0x200E || point == 0x200F || (point >= 0x2028 && point <= 0x202E) ||
                            (point >= 0x2066 && point <= 0x2069);
        if (unsafe) {
            codePoint = point;
            return 3;
        }
    }
    return 0;
}

void appendEscapedPoint(std::string& out, char32_t codePoint) {
    char escaped[8];
    std::snprintf(escaped, sizeof escaped, "\\u%04x", static_cast<unsigned>(codePoint));
    out += escaped;
}

// Both escapes in one pass: plain text writes C0 and DEL as ls -b does;
// inside a JSON text C0 is escaped already, and DEL becomes \u007f.
std::string escapedForTerminal(std::string_view text, bool json) {
    std::string shown;
    shown.reserve(text.size());
    char escaped[8];
    for (size_t i = 0; i < text.size(); ++i) {
        const auto byte = static_cast<unsigned char>(text[i]);
        char32_t codePoint = 0;
        if (json && byte == 0x7F) {
            appendEscapedPoint(shown, 0x7F);
        } else if (json || byte >= 0x80) {
            // Continuation bytes match none of the lead bytes, so other multi-byte characters are
            // copied one byte at a time, unchanged.
            if (const size_t length = byte >= 0x80 ? unsafeSequenceAt(text, i, codePoint) : 0) {
                appendEscapedPoint(shown, codePoint);
                i += length - 1;
            } else {
                shown += static_cast<char>(byte);
            }
        } else if (byte == '\t') {
            shown += "\\t";
        } else if (byte == '\n') {
            shown += "\\n";
        } else if (byte == '\r') {
            shown += "\\r";
        } else if (byte < 0x20 || byte == 0x7F) {
            std::snprintf(escaped, sizeof escaped, "\\x%02x", byte);
            shown += escaped;
        } else {
            shown += static_cast<char>(byte);
        }
    }
    return shown;
}

}  // namespace

std::string escapeControls(std::string_view text) { return escapedForTerminal(text, false); }

// Inside a JSON text these characters can only stand in strings, where
// \uXXXX means the same character: the text stays valid and exact.
std::string terminalSafeJson(std::string_view json) { return escapedForTerminal(json, true); }
