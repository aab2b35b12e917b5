// The query history under Wine: what was in the box when the popup hid is
// kept (in the registry, across a reload), Up in the empty box recalls it,
// Down walks back, Shift+Delete removes a recalled query.
#include <windows.h>

#include <gtest/gtest.h>

#include "app/history/win32/history_store.h"
#include "app/main/win32/settings.h"
#include "app/main/win32/wide_text.h"
#include "tests/windows/app_test_support.h"
#include "tests/windows/popup_fixture.h"

namespace {

using namespace apptest;

class QueryHistoryTest : public PopupTest {
protected:
    void SetUp() override {
        PopupTest::SetUp();
        if (HasFatalFailure()) return;
        deleteValue(settingsKeyPath, L"History");
        reloadQueryHistory();
    }

    void TearDown() override {
        hidePopup(*w_);
        SetWindowTextW(w_->searchBox, L"");
        KillTimer(window_, TIMER_SEARCH_PAUSE);
        PopupTest::TearDown();
    }

    // Searched for text, then the popup hid.
    void search(const wchar_t* text) {
        showPopup(*w_);
        SetWindowTextW(w_->searchBox, text);
        KillTimer(window_, TIMER_SEARCH_PAUSE);
        hidePopup(*w_);
    }

    std::u16string key(WPARAM virtualKey, bool shift = false) {
        BYTE keys[256] = {};
        GetKeyboardState(keys);
        BYTE changed[256];
        memcpy(changed, keys, sizeof(keys));
        changed[VK_SHIFT] = shift ? 0x80 : 0;
        SetKeyboardState(changed);
        MSG message{w_->searchBox, WM_KEYDOWN, virtualKey, 1, GetTickCount(), {}};
        if (!preTranslateWindowMessage(window_, nullptr, message)) {
            TranslateMessage(&message);
            DispatchMessageW(&message);
        }
        SetKeyboardState(keys);
        KillTimer(window_, TIMER_SEARCH_PAUSE);
        return windowText(w_->searchBox);
    }

    SavedRegistryValue saved_{settingsKeyPath, L"History"};
};

TEST_F(QueryHistoryTest, UpRecallsWhatWasSearchedAndShiftDeleteForgetsIt) {
    search(L"alpha");
    search(L"beta");
    search(L"");  // a blank box is not kept
    // Kept in the registry, read back as the next start would.
    reloadQueryHistory();
    ASSERT_EQ(queryHistory().entries, (std::vector<std::u16string>{u"beta", u"alpha"}));

    showPopup(*w_);
    SetWindowTextW(w_->searchBox, L"");
    EXPECT_EQ(key(VK_UP), u"beta");
    EXPECT_EQ(key(VK_UP), u"alpha");
    EXPECT_EQ(key(VK_DOWN), u"beta");
    DWORD start = 0, end = 0;
    SendMessageW(w_->searchBox, EM_GETSEL, reinterpret_cast<WPARAM>(&start), reinterpret_cast<LPARAM>(&end));
    EXPECT_EQ(start, 4u);  // the caret at the end, ready to type on
    EXPECT_EQ(end, 4u);
    EXPECT_EQ(key(VK_DELETE, true), u"alpha");
    reloadQueryHistory();
    EXPECT_EQ(queryHistory().entries, (std::vector<std::u16string>{u"alpha"}));
    // Typed text keeps Up for the list.
    SetWindowTextW(w_->searchBox, L"typed");
    EXPECT_EQ(key(VK_UP), u"typed");
}

TEST_F(QueryHistoryTest, TheEmptyBoxListsRecentQueriesToPick) {
    search(L"older query");
    search(L"latest query");
    showPopup(*w_);
    const std::u16string scope = w_->scopeFolder;
    w_->scopeFolder.clear();
    w_->categorySelected = {};
    SetWindowTextW(w_->searchBox, L"");
    KillTimer(window_, TIMER_SEARCH_PAUSE);
    RefreshResults(*w_);
    pumpMessages(200);
    ASSERT_TRUE(w_->rows.empty());
    // The second line under the header: 28 DIP, then 26 DIP a line.
    const int y = scaled(*w_, 28) + scaled(*w_, 26) + scaled(*w_, 13);
    SendMessageW(w_->resultList, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(20, y));
    SendMessageW(w_->resultList, WM_LBUTTONUP, 0, MAKELPARAM(20, y));
    KillTimer(window_, TIMER_SEARCH_PAUSE);
    EXPECT_EQ(windowText(w_->searchBox), u"older query");
    EXPECT_EQ(GetFocus(), w_->searchBox);
    w_->scopeFolder = scope;
}

}  // namespace
