// The values of the date terms dm: (modified) and dc: (created): calendar
// words (today ... lastyear), dates (2024, 2024-06, 2024-06-01), comparisons
// (>2024-01-01), ranges (a..b) and spans back from now (7d, 12h, 3w). Days
// are the user's local days; weeks start on Monday.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

// Now, as the date terms see it: the system clock unless a test fixed it.
int64_t queryClockNow();
// Fixes now for the date terms (nullopt gives the system clock back).
void fixQueryClock(std::optional<int64_t> now);

// The Unix seconds [low, high] a date value stands for; false when the value
// cannot be read (a word it does not know, a date that does not exist).
bool readDateRange(std::u16string_view value, int64_t now, int64_t& low, int64_t& high);
