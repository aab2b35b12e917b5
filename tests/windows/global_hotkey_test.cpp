// The global hotkey under Wine: pressed through SendInput it shows the popup
// ready to type over the query; a chord another program holds gives way to
// the next, told once; 0 switches it off.
#include <windows.h>

#include <gtest/gtest.h>

#include <vector>

#include "app/hotkey/win32/global_hotkey.h"
#include "app/main/win32/settings.h"
#include "app/main/win32/wide_text.h"
#include "tests/windows/app_test_support.h"
#include "tests/windows/popup_fixture.h"

namespace {

using namespace apptest;

// Sends the whole chord in one SendInput batch, so no other input lands between its keys.
// Modifiers go down before the key and everything comes up in reverse: Ctrl+Alt+K gives Ctrl, Alt,
// K down, then K, Alt, Ctrl up. Without the releases, a modifier would stay held for whatever runs
// next.
void press(HotkeyChord chord) {
    std::vector<WORD> keys;
    if (chord.modifiers & MOD_CONTROL) keys.push_back(VK_CONTROL);
    if (chord.modifiers & MOD_ALT) keys.push_back(VK_MENU);
    if (chord.modifiers & MOD_SHIFT) keys.push_back(VK_SHIFT);
    if (chord.modifiers & MOD_WIN) keys.push_back(VK_LWIN);
    keys.push_back(static_cast<WORD>(chord.key));
    std::vector<INPUT> inputs;
    for (WORD key : keys) {
        INPUT in{};
        in.type = INPUT_KEYBOARD;
        in.ki.wVk = key;
        inputs.push_back(in);
    }
    for (auto it = keys.rbegin(); it != keys.rend(); ++it) {
        INPUT in{};
        in.type = INPUT_KEYBOARD;
        in.ki.wVk = *it;
        in.ki.dwFlags = KEYEVENTF_KEYUP;
        inputs.push_back(in);
    }
    SendInput(static_cast<UINT>(inputs.size()), inputs.data(), sizeof(INPUT));
}

class GlobalHotkey : public PopupTest {
protected:
    // The timer is killed after the text is cleared, so one started by that change goes too. The
    // base TearDown comes last because the steps before it still use the window.
    void TearDown() override {
        hidePopup(*w_);
        SetWindowTextW(w_->searchBox, L"");
        KillTimer(window_, TIMER_SEARCH_PAUSE);
        PopupTest::TearDown();
    }
};

TEST_F(GlobalHotkey, PressedItShowsThePopupWithTheQuerySelected) {
    const std::optional<HotkeyChord> chord = activeHotkey();
    ASSERT_TRUE(chord) << "the window registers a hotkey at its creation";
    hidePopup(*w_);
    SetWindowTextW(w_->searchBox, L"report");
    KillTimer(window_, TIMER_SEARCH_PAUSE);
    ASSERT_FALSE(IsWindowVisible(window_));
    press(*chord);
    // WM_HOTKEY arrives through the thread's message queue, so nothing happens until messages are
    // pumped; the condition ends the wait once the popup is visible.
    pumpMessages(3000, [&] { return IsWindowVisible(window_) != FALSE; });
    EXPECT_TRUE(IsWindowVisible(window_));
    EXPECT_EQ(GetFocus(), w_->searchBox);
    // Both start at values the test would reject, so an unanswered EM_GETSEL fails. "report" has
    // six characters, so a full selection is 0 to 6.
    DWORD start = 1, end = 0;
    SendMessageW(w_->searchBox, EM_GETSEL, reinterpret_cast<WPARAM>(&start), reinterpret_cast<LPARAM>(&end));
    EXPECT_EQ(start, 0u);
    EXPECT_EQ(end, 6u);
}

TEST_F(GlobalHotkey, AHeldChordGivesWayToTheNextAndTheClashIsToldOnce) {
    SavedRegistryValue savedChord(settingsKeyPath, L"Hotkey");
    SavedRegistryValue savedReport(settingsKeyPath, L"HotkeyClashReported");
    deleteValue(settingsKeyPath, L"Hotkey");
    deleteValue(settingsKeyPath, L"HotkeyClashReported");
    // With no chord of the user's own, the list holds the defaults in order of preference; the
    // test needs at least two.
    const std::vector<HotkeyChord> candidates = hotkeyCandidates(std::nullopt);
    // Another window holds the preferred chord.
    stopGlobalHotkey(window_);
    HWND other = CreateWindowExW(0, L"STATIC", L"", WS_POPUP, 0, 0, 1, 1, nullptr, nullptr, nullptr, nullptr);
    ASSERT_TRUE(other);
    // Windows refuses a chord that is already registered, so the app's own hotkey had to be
    // stopped first. The id 7 is needed again to unregister it.
    ASSERT_TRUE(RegisterHotKey(other, 7, candidates[0].modifiers, candidates[0].key));

    HotkeyStart start = startGlobalHotkey(window_);
    EXPECT_EQ(start.chord, candidates[1]);
    EXPECT_EQ(activeHotkey(), candidates[1]);
    EXPECT_EQ(start.report, clashReport({candidates[1], candidates[0]}));
    markHotkeyClashReported();
    // The stored value is the chord that was refused, not the one used in its place.
    EXPECT_EQ(readDword(settingsKeyPath, L"HotkeyClashReported"), encodeHotkey(candidates[0]));
    // The next start meets the same clash and says nothing.
    start = startGlobalHotkey(window_);
    EXPECT_EQ(start.chord, candidates[1]);
    EXPECT_EQ(start.report, u"");

    // Switched off: no chord registered, nothing told.
    writeDword(settingsKeyPath, L"Hotkey", 0);
    start = startGlobalHotkey(window_);
    EXPECT_FALSE(start.chord);
    EXPECT_FALSE(activeHotkey());

    // Both the other window's hold and the stored 0 must go before the preferred chord can be
    // registered again.
    UnregisterHotKey(other, 7);
    DestroyWindow(other);
    deleteValue(settingsKeyPath, L"Hotkey");
    EXPECT_EQ(startGlobalHotkey(window_).chord, candidates[0]);
}

}  // namespace
