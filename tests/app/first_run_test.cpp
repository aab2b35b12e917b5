/*
 * Checks that the hint points to the tray icon when the hotkey text is empty.
 */
#include "app/main/first_run.h"

#include <gtest/gtest.h>

namespace {

TEST(FirstRun, TheHintNamesTheHotkeyOrTheTrayIcon) {
    EXPECT_EQ(firstRunHint(u"Ctrl+Alt+Space"), u"Kestrion stays in the tray: press Ctrl+Alt+Space to search from anywhere.");
    EXPECT_EQ(firstRunHint(u""), u"Kestrion stays in the tray: click its icon to search.");
}

}  // namespace
