#include "app/hotkey/hotkey_rules.h"

#include <gtest/gtest.h>

#include <set>

namespace {

using namespace hotkeyModifier;

TEST(HotkeyRules, TextAndStoredForm) {
    EXPECT_EQ(hotkeyText({control | alt, 0x20}), u"Ctrl+Alt+Space");
    EXPECT_EQ(hotkeyText({win | shift | alt | control, 'K'}), u"Ctrl+Alt+Shift+Win+K");
    EXPECT_EQ(hotkeyText({alt, 0x71}), u"Alt+F2");
    EXPECT_EQ(hotkeyText({alt, '7'}), u"Alt+7");
    const HotkeyChord chord{control | shift, 'P'};
    EXPECT_EQ(encodeHotkey(chord), 0x00060050u);
    EXPECT_EQ(decodeHotkey(encodeHotkey(chord)), chord);
    // Off, no modifier, no key, unknown modifier bits: no chord.
    for (uint32_t bad : {0u, 0x00000050u, 0x00060000u, 0x00100050u, 0x000601FFu}) {
        EXPECT_EQ(decodeHotkey(bad), std::nullopt) << std::hex << bad;
    }
}

TEST(HotkeyRules, CandidatesPutTheStoredChordFirstAndOffMeansNone) {
    const std::vector<HotkeyChord> defaults = hotkeyCandidates(std::nullopt);
    ASSERT_GE(defaults.size(), 3u);
    EXPECT_EQ(defaults[0], (HotkeyChord{control | alt, 0x20}));
    std::set<uint32_t> distinct;
    for (const HotkeyChord c : defaults) distinct.insert(encodeHotkey(c));
    EXPECT_EQ(distinct.size(), defaults.size());
    EXPECT_TRUE(hotkeyCandidates(0u).empty());
    const std::vector<HotkeyChord> stored = hotkeyCandidates(encodeHotkey({alt, 'Q'}));
    EXPECT_EQ(stored[0], (HotkeyChord{alt, 'Q'}));
    EXPECT_EQ(stored.size(), defaults.size() + 1);
    // A stored default is not tried twice; a broken value falls back to the defaults.
    EXPECT_EQ(hotkeyCandidates(encodeHotkey(defaults[1]))[0], defaults[1]);
    EXPECT_EQ(hotkeyCandidates(encodeHotkey(defaults[1])).size(), defaults.size());
    EXPECT_EQ(hotkeyCandidates(0x00100050u), defaults);
}

TEST(HotkeyRules, TheFirstFreeChordIsTakenAndAClashIsToldOnce) {
    const std::vector<HotkeyChord> candidates = hotkeyCandidates(std::nullopt);
    // All free: the preferred chord, nothing to tell.
    HotkeyChoice choice = chooseHotkey(candidates, [](HotkeyChord) { return true; });
    EXPECT_EQ(choice.chosen, candidates[0]);
    EXPECT_FALSE(choice.taken);
    EXPECT_FALSE(reportsClash(choice, std::nullopt));

    // The preferred chord held elsewhere: the next one, and the user is told.
    choice = chooseHotkey(candidates, [&](HotkeyChord c) { return !(c == candidates[0]); });
    EXPECT_EQ(choice.chosen, candidates[1]);
    EXPECT_EQ(choice.taken, candidates[0]);
    EXPECT_TRUE(reportsClash(choice, std::nullopt));
    EXPECT_FALSE(reportsClash(choice, encodeHotkey(candidates[0])));  // told before
    EXPECT_TRUE(reportsClash(choice, encodeHotkey(candidates[2])));   // another clash
    EXPECT_EQ(clashReport(choice), u"Ctrl+Alt+Space is used by another program: Kestrion opens with " +
                                       hotkeyText(candidates[1]) + u".");

    // None free: told that the tray icon is the way in.
    choice = chooseHotkey(candidates, [](HotkeyChord) { return false; });
    EXPECT_FALSE(choice.chosen);
    EXPECT_EQ(clashReport(choice),
              u"Ctrl+Alt+Space is used by another program: no shortcut was free, so open Kestrion from its tray icon.");
    // Switched off: nothing tried, nothing to tell.
    choice = chooseHotkey({}, [](HotkeyChord) { return true; });
    EXPECT_FALSE(choice.chosen);
    EXPECT_FALSE(reportsClash(choice, std::nullopt));
}

}  // namespace
