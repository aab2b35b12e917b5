// The popup stays put and shows itself whole under Wine: shown while its own
// Delete question is up and after No, a double click on the tray icon,
// About centred, the footer after the status text shrinks, the error whole
// in a tooltip, the border, shadow and corner requests, the small tray icon
// and labels that fit.
#include <windows.h>
#include <commctrl.h>

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <thread>
#include <vector>

#include "app/main/resource_ids.h"
#include "app/main/win32/wide_text.h"
#include "app/window/win32/search_window.h"
#include "tests/windows/app_test_support.h"
#include "tests/windows/popup_fixture.h"

namespace {

using namespace apptest;

class PopupFrame : public PopupTest {
protected:
    void TearDown() override {
        hidePopup(*w_);
        w_->engineError.clear();
        updateStatus(*w_, w_->rows.size());
        PopupTest::TearDown();
    }

    // Waits on another thread for a dialog of this caption, records whether
    // the popup was visible meanwhile, and answers it with command.
    std::thread answer(const wchar_t* caption, int command, RECT* dialogRect = nullptr) {
        return std::thread([this, caption, command, dialogRect] {
            for (int waited = 0; waited < 5000; waited += 20) {
                if (HWND dialog = FindWindowW(L"#32770", caption)) {
                    Sleep(100);
                    visibleWhileUp_ = IsWindowVisible(window_) != FALSE;
                    if (dialogRect) GetWindowRect(dialog, dialogRect);
                    PostMessageW(dialog, WM_COMMAND, command, 0);
                    answered_ = true;
                    return;
                }
                Sleep(20);
            }
        });
    }

    std::atomic<bool> visibleWhileUp_{false};
    std::atomic<bool> answered_{false};
};

TEST_F(PopupFrame, ShownWhileItsDeleteQuestionIsUpAndAfterNo) {
    ResultRow row;
    row.name = u"keep me.txt";
    row.fullPath = u"C:\\keep me.txt";
    RefreshTiming timing;
    showRows(*w_, u"keep", {row}, timing);
    showPopup(*w_);
    pumpMessages(200);
    selectRow(*w_, 0);
    std::thread helper = answer(L"Delete result", IDNO);
    PostMessageW(window_, WM_COMMAND, IDM_DELETE, 0);
    pumpMessages(6000, [&] { return answered_.load(); });
    helper.join();
    pumpMessages(200);
    ASSERT_TRUE(answered_);
    EXPECT_TRUE(visibleWhileUp_);
    EXPECT_TRUE(IsWindowVisible(window_));
    EXPECT_EQ(GetActiveWindow(), window_);
    EXPECT_TRUE(GetFocus() && IsChild(window_, GetFocus()));
    EXPECT_EQ(w_->rows.size(), 1u);  // No deletes nothing
    showRows(*w_, u"", {}, timing);
}

TEST_F(PopupFrame, ADoubleClickOnTheTrayIconLeavesItOpen) {
    ASSERT_FALSE(IsWindowVisible(window_));
    // A generous double-click time: a busy machine may take long to show the popup.
    const UINT doubleClick = GetDoubleClickTime();
    SetDoubleClickTime(2000);
    SendMessageW(window_, WM_TRAY_CALLBACK, 1, MAKELPARAM(NIN_SELECT, 1));
    ASSERT_TRUE(IsWindowVisible(window_));
    Sleep(120);  // past the 50 ms repeat of one click, inside the double-click time
    SendMessageW(window_, WM_TRAY_CALLBACK, 1, MAKELPARAM(NIN_SELECT, 1));
    EXPECT_TRUE(IsWindowVisible(window_));
    Sleep(2100);
    SendMessageW(window_, WM_TRAY_CALLBACK, 1, MAKELPARAM(NIN_SELECT, 1));
    EXPECT_FALSE(IsWindowVisible(window_));
    SetDoubleClickTime(doubleClick);
}

TEST_F(PopupFrame, AboutOpensCentredOnTheWorkAreaWhenThePopupIsHidden) {
    ASSERT_FALSE(IsWindowVisible(window_));
    RECT about{};
    std::thread helper = answer(L"About Kestrion", IDCANCEL, &about);
    PostMessageW(window_, WM_COMMAND, IDM_ABOUT, 0);
    pumpMessages(6000, [&] { return answered_.load(); });
    helper.join();
    pumpMessages(200);
    ASSERT_TRUE(answered_);
    RECT work{};
    SystemParametersInfoW(SPI_GETWORKAREA, 0, &work, 0);
    // Near the middle (Wine without a window manager may shift a new dialog
    // by its frame), and certainly not at the screen's top-left corner.
    EXPECT_NEAR((about.left + about.right) / 2, (work.left + work.right) / 2, 64);
    EXPECT_NEAR((about.top + about.bottom) / 2, (work.top + work.bottom) / 2, 64);
    EXPECT_GT(about.left, work.left + 100);
    EXPECT_FALSE(IsWindowVisible(window_));  // About does not show the popup
}

TEST_F(PopupFrame, TheFooterAfterTheStatusTextShrinks) {
    showPopup(*w_);
    w_->engineError = u"Unable to open volume K: (0x00000005 Access is denied.) while the journal was read again";
    updateStatus(*w_, 0);
    pumpMessages(200);
    RECT button{};
    GetWindowRect(w_->reindexButton, &button);
    // The whole error is in the label's tooltip, however the label cuts it.
    wchar_t tip[512] = {};
    TTTOOLINFOW tool{};
    tool.cbSize = sizeof(tool);
    tool.hwnd = window_;
    tool.uId = reinterpret_cast<UINT_PTR>(w_->statusLabel);
    tool.lpszText = tip;
    SendMessageW(w_->statusTip, TTM_GETTEXTW, 512, reinterpret_cast<LPARAM>(&tool));
    EXPECT_EQ(fromWide(tip), u"Index error: " + w_->engineError);

    w_->engineError.clear();
    w_->engineReady = true;
    updateStatus(*w_, 3);
    pumpMessages(300);
    RECT after{};
    GetWindowRect(w_->reindexButton, &after);
    EXPECT_TRUE(EqualRect(&button, &after));  // the button does not move with the text
    // Re-Index drawn whole: its outline at the left edge, its label in the middle.
    Canvas screen(after.right - after.left, after.bottom - after.top);
    screen.grabScreen(after);
    const int middle = (after.bottom - after.top) / 2;
    bool outline = false;
    for (int x = 0; x < 3; ++x) outline = outline || screen.at(x, middle) == RGB(0xE2, 0xE2, 0xE8);
    EXPECT_TRUE(outline);
    bool label = false;
    for (int x = 10; x < after.right - after.left - 10; ++x) {
        label = label || GetRValue(screen.at(x, middle)) < 0xA0;
    }
    EXPECT_TRUE(label);
}

TEST_F(PopupFrame, BorderShadowAndCornersAreAskedFor) {
    EXPECT_TRUE(GetClassLongPtrW(window_, GCL_STYLE) & CS_DROPSHADOW);
    EXPECT_TRUE(GetWindowLongPtrW(window_, GWL_STYLE) & WS_CLIPCHILDREN);
    EXPECT_TRUE(w_->cornerPreferenceRequested);
    if (!w_->cornersByDwm) {
        HRGN region = CreateRectRgn(0, 0, 0, 0);
        EXPECT_NE(GetWindowRgn(window_, region), ERROR);
        DeleteObject(region);
    }
    RECT client{};
    GetClientRect(window_, &client);
    Canvas canvas(client.right, client.bottom);
    paintWindowInto(*w_, canvas.dc());
    const COLORREF outline = RGB(0xC6, 0xC6, 0xC6);
    EXPECT_EQ(canvas.at(client.right / 2, 0), outline);
    EXPECT_EQ(canvas.at(client.right / 2, client.bottom - 1), outline);  // across the footer too
    EXPECT_EQ(canvas.at(0, client.bottom / 2), outline);
    EXPECT_EQ(canvas.at(client.right - 1, client.bottom / 2), outline);
}

TEST_F(PopupFrame, TheTrayIconIsTheSmallImageForTheDpi) {
    ASSERT_TRUE(w_->trayIconImage);
    EXPECT_EQ(w_->trayIcon.hIcon, w_->trayIconImage);
    ICONINFO info{};
    ASSERT_TRUE(GetIconInfo(w_->trayIconImage, &info));
    BITMAP bitmap{};
    GetObjectW(info.hbmColor ? info.hbmColor : info.hbmMask, sizeof(bitmap), &bitmap);
    EXPECT_EQ(bitmap.bmWidth, GetSystemMetricsForDpi(SM_CXSMICON, static_cast<UINT>(windowDpi(*w_))));
    if (info.hbmColor) DeleteObject(info.hbmColor);
    if (info.hbmMask) DeleteObject(info.hbmMask);
}

TEST_F(PopupFrame, CategoryLabelsFitTheirCellsInOneFont) {
    HDC dc = GetDC(window_);
    HGDIOBJ previous = SelectObject(dc, w_->categoryFont);
    for (HWND label : w_->categoryButtons) {
        const std::u16string text = windowText(label);
        SIZE size{};
        GetTextExtentPoint32W(dc, wide(text), static_cast<int>(text.size()), &size);
        RECT r{};
        GetClientRect(label, &r);
        EXPECT_LE(size.cx, r.right) << GetDlgCtrlID(label);
    }
    SelectObject(dc, previous);
    ReleaseDC(window_, dc);
    EXPECT_GE(w_->categoryFontHeight, dip(8, windowDpi(*w_)));
    EXPECT_LE(w_->categoryFontHeight, dip(11, windowDpi(*w_)));
}

TEST_F(PopupFrame, ShowingAfterSleepDoesNotWaitForTheCache) {
    // The window's own index must be built and idle before it can sleep.
    pumpMessages(60000, [&] {
        readEngineState(*w_);
        return !w_->engineIndexing && !w_->engineLoading;
    });
    if (w_->engineIndexing || w_->engineLoading) GTEST_SKIP() << "the index of this machine is still being built";
    hidePopup(*w_);
    sleepIndex(*w_);
    ASSERT_TRUE(w_->sleeping);
    EXPECT_EQ(windowText(w_->statusLabel), u"Sleeping...");

    showPopup(*w_);
    // Shown at once; the cache is read on another thread meanwhile.
    EXPECT_TRUE(IsWindowVisible(window_));
    EXPECT_TRUE(w_->engineLoading);
    EXPECT_EQ(windowText(w_->statusLabel), u"Loading index...");
    EXPECT_FALSE(IsWindowEnabled(w_->reindexButton));
    pumpMessages(30000, [&] { return !w_->engineLoading; });
    EXPECT_FALSE(w_->engineLoading);
    EXPECT_FALSE(w_->sleeping);
    EXPECT_NE(windowText(w_->statusLabel), u"Loading index...");
}

}  // namespace
