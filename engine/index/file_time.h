#pragma once

#include <cstdint>

// Platform time stamps count 100 ns ticks since 1601; anything before 1970 is 0.
constexpr int64_t unixFromFileTime(uint64_t ticks) {
    constexpr uint64_t unixEpochTicks = 116444736000000000ULL;
    return ticks < unixEpochTicks ? 0 : static_cast<int64_t>((ticks - unixEpochTicks) / 10000000ULL);
}
