/*
 * Checks formatSize against the whole unit list, a shortened one and an empty one: a size past the
 * last unit given stays in that unit.
 */
#include "base/size_text.h"

#include <gtest/gtest.h>

namespace {

TEST(SizeText, StaysInTheLastUnitItIsGiven) {
    // This part ends at TB, so 3 << 50 bytes read 3 * 1024 = 3072.0 TB.
    const std::span<const std::string_view> upToTera = std::span(sizeUnits).first(4);
    const struct {
        uint64_t bytes;
        const char* all;
        const char* tera;
    } cases[] = {
        {0, "0 B", "0 B"},
        {1023, "1023 B", "1023 B"},
        {1024, "1.0 KB", "1.0 KB"},
        {1048575, "1024.0 KB", "1024.0 KB"},  // rounds up within its unit
        {5ULL << 40, "5.0 TB", "5.0 TB"},
        {3ULL << 50, "3.0 PB", "3072.0 TB"},
        {~0ULL, "16.0 EB", "16777216.0 TB"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(formatSize(c.bytes, sizeUnits), c.all) << c.bytes;
        EXPECT_EQ(formatSize(c.bytes, upToTera), c.tera) << c.bytes;
    }
    EXPECT_EQ(formatSize(4096, {}), "4096 B");
}

}  // namespace
