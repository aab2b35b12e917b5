#pragma once

#include <cstdint>
#include <string>

// Sizes in powers of two with one decimal ("1.5 KB"); below 1024 the byte count ("1023 B").
std::u16string formatSize(uint64_t bytes);

struct LocalTime {
    unsigned year = 0, month = 0, day = 0, hour = 0, minute = 0;
};

// "2024-03-05 14:07".
std::u16string formatLocalTime(const LocalTime& time);

// "-": a time that is zero or cannot be converted, and a folder's size.
inline std::u16string dashText() { return std::u16string(1, u'-'); }
