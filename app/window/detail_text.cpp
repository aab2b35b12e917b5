#include "app/window/detail_text.h"

#include <cstdio>

#include "base/size_text.h"
#include "base/utf_text.h"

std::u16string formatSize(uint64_t bytes) {
    // The details pane stops at terabytes.
    return utf8ToWide(formatSize(bytes, std::span(sizeUnits).first(4)));
}

std::u16string formatLocalTime(const LocalTime& t) {
    char text[64];
    std::snprintf(text, sizeof text, "%04u-%02u-%02u %02u:%02u", t.year, t.month, t.day, t.hour, t.minute);
    return utf8ToWide(text);
}
