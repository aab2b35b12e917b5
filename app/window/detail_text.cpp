#include "app/window/detail_text.h"

#include <cstdio>

#include "engine/core/text.h"

std::u16string formatSize(uint64_t bytes) {
    const double size = static_cast<double>(bytes);
    char text[64];
    if (size >= 1099511627776.0) std::snprintf(text, sizeof text, "%.1f TB", size / 1099511627776.0);
    else if (size >= 1073741824.0) std::snprintf(text, sizeof text, "%.1f GB", size / 1073741824.0);
    else if (size >= 1048576.0) std::snprintf(text, sizeof text, "%.1f MB", size / 1048576.0);
    else if (size >= 1024.0) std::snprintf(text, sizeof text, "%.1f KB", size / 1024.0);
    else std::snprintf(text, sizeof text, "%llu B", static_cast<unsigned long long>(bytes));
    return utf8ToWide(text);
}

std::u16string formatLocalTime(const LocalTime& t) {
    char text[64];
    std::snprintf(text, sizeof text, "%04u-%02u-%02u %02u:%02u", t.year, t.month, t.day, t.hour, t.minute);
    return utf8ToWide(text);
}
