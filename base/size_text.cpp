#include "base/size_text.h"

#include <cstdio>

std::string formatSize(uint64_t bytes, std::span<const std::string_view> units) {
    if (bytes < 1024 || units.empty()) return std::to_string(bytes) + " B";
    // Dividing by 1024 is exact in a double, so the steps round as one division would.
    double value = static_cast<double>(bytes) / 1024.0;
    size_t unit = 0;
    while (value >= 1024.0 && unit + 1 < units.size()) {
        value /= 1024.0;
        ++unit;
    }
    char text[48];
    std::snprintf(text, sizeof text, "%.1f %.*s", value, static_cast<int>(units[unit].size()), units[unit].data());
    return text;
}
