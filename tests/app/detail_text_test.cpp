/*
 * Checks that a local time is zero-padded to the minute: month 3 prints as 03.
 */
#include "app/window/detail_text.h"

#include <gtest/gtest.h>

namespace {

TEST(DetailText, LocalTimeToTheMinute) {
    EXPECT_EQ(formatLocalTime({2024, 3, 5, 14, 7}), u"2024-03-05 14:07");
    EXPECT_EQ(formatLocalTime({1999, 12, 31, 0, 0}), u"1999-12-31 00:00");
    EXPECT_EQ(dashText(), u"-");
}

}  // namespace
