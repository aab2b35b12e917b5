/*
 * Checks how an error code becomes text and how the last error is shared: a text set on one thread
 * is visible to the others, but zent_last_error hands out a copy kept for the calling thread, so a
 * later change elsewhere does not alter text already fetched.
 */
#include "engine/core/errors.h"

#include <gtest/gtest.h>

#include <cstring>
#include <thread>

#include "include/kestrion.h"

namespace {

TEST(Errors, SystemErrorHasHexCodeThenText) {
    const std::string denied = formatSystemError(5);
    // The prefix takes 2 + 8 + 1 = 11 characters, so a longer result proves that text follows the
    // code.
    ASSERT_GT(denied.size(), 11u);
    EXPECT_EQ(denied.substr(0, 11), "0x00000005 ");
    EXPECT_NE(denied.back(), '\n');
    EXPECT_NE(denied.back(), ' ');
    // A code with no system text is the hex code alone, upper-case.
    EXPECT_EQ(formatSystemError(0xDEADBEEF), "0xDEADBEEF");
}

TEST(Errors, PlatformFailureWrapsTheCodeInParentheses) {
    const std::string text = platformFailureMessage("Unable to open volume", 5);
    EXPECT_EQ(text, "Unable to open volume (" + formatSystemError(5) + ")");
}

TEST(Errors, LastErrorIsCopiedPerThread) {
    setLastError("first");
    const char* mine = zent_last_error();
    EXPECT_STREQ(mine, "first");
    std::string seenByOther;
    std::thread other([&] {
        setLastError("second");
        seenByOther = zent_last_error();
    });
    other.join();
    EXPECT_EQ(seenByOther, "second");
    EXPECT_STREQ(mine, "first");  // this thread's copy holds until it asks again
    EXPECT_STREQ(zent_last_error(), "second");
    clearLastError();
    EXPECT_STREQ(zent_last_error(), "");
    zent_free_string(nullptr);
}

}  // namespace
