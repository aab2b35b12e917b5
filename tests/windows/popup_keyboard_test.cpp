// The popup from the keyboard and its list under Wine: the focus after a
// button click, keys of the box and the list, the selection on screen, the
// list keeping its place across a new answer, rename in place, and the
// scroll bar only when rows overflow.
#include <windows.h>
#include <commctrl.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "app/main/win32/wide_text.h"
#include "app/window/win32/row_tip.h"
#include "app/window/win32/search_window.h"
#include "tests/windows/app_test_support.h"
#include "tests/windows/popup_fixture.h"

namespace {

using namespace apptest;

std::vector<ResultRow> numberedRows(int count, const std::u16string& first = {}) {
    std::vector<ResultRow> rows;
    if (!first.empty()) {
        ResultRow row;
        row.name = first;
        row.fullPath = u"C:\\data\\" + first;
        rows.push_back(row);
    }
    for (int i = 0; i < count; ++i) {
        const std::string digits = std::to_string(i);
        ResultRow row;
        row.name = u"report " + std::u16string(digits.begin(), digits.end()) + u".txt";
        row.fullPath = u"C:\\data\\" + row.name;
        row.extensionText = u"txt";
        rows.push_back(row);
    }
    return rows;
}

bool holds(const std::vector<uint32_t>& pixels, COLORREF colour) {
    const uint32_t rgb = (GetRValue(colour) << 16) | (GetGValue(colour) << 8) | GetBValue(colour);
    return std::find(pixels.begin(), pixels.end(), rgb) != pixels.end();
}

RECT itemScreenRect(HWND list, int index) {
    RECT r{LVIR_BOUNDS, 0, 0, 0};
    SendMessageW(list, LVM_GETITEMRECT, index, reinterpret_cast<LPARAM>(&r));
    MapWindowPoints(list, nullptr, reinterpret_cast<POINT*>(&r), 2);
    return r;
}

std::u16string itemText(HWND list, int index) {
    wchar_t text[300] = {};
    LVITEMW item{};
    item.pszText = text;
    item.cchTextMax = 300;
    SendMessageW(list, LVM_GETITEMTEXTW, index, reinterpret_cast<LPARAM>(&item));
    return fromWide(text);
}

class PopupKeyboard : public PopupTest {
protected:
    void SetUp() override {
        PopupTest::SetUp();
        if (HasFatalFailure()) return;
        SetWindowTextW(w_->searchBox, L"report");
        KillTimer(window_, TIMER_SEARCH_PAUSE);
        w_->categorySelected = {};
        show(numberedRows(5));
    }

    void TearDown() override {
        hidePopup(*w_);
        SetWindowTextW(w_->searchBox, L"");
        KillTimer(window_, TIMER_SEARCH_PAUSE);
        RefreshTiming timing;
        showRows(*w_, u"", {}, timing);
        PopupTest::TearDown();
    }

    // Rows as the answer to "report", the popup shown.
    void show(std::vector<ResultRow> rows) {
        RefreshTiming timing;
        showRows(*w_, u"", {}, timing);
        showRows(*w_, u"report", std::move(rows), timing);
        if (!IsWindowVisible(window_)) showPopup(*w_);
        KillTimer(window_, TIMER_SEARCH_PAUSE);
        pumpMessages(200);
    }

    // A key as the program's message loop sees it.
    void key(HWND target, WPARAM virtualKey) {
        MSG message{target, WM_KEYDOWN, virtualKey, 1, GetTickCount(), {}};
        if (!preTranslateWindowMessage(window_, nullptr, message)) {
            TranslateMessage(&message);
            DispatchMessageW(&message);
        }
    }
};

TEST_F(PopupKeyboard, AfterAButtonClickTypingStillReachesTheSearchBox) {
    ASSERT_EQ(GetFocus(), w_->searchBox);
    for (HWND button : {w_->categoryButtons[1], w_->detailButtons[2]}) {
        RECT r{};
        GetClientRect(button, &r);
        const LPARAM centre = MAKELPARAM(r.right / 2, r.bottom / 2);
        SendMessageW(button, WM_LBUTTONDOWN, MK_LBUTTON, centre);
        SendMessageW(button, WM_LBUTTONUP, 0, centre);
        EXPECT_EQ(GetFocus(), w_->searchBox) << GetDlgCtrlID(button);
    }
    EXPECT_TRUE(w_->categorySelected[1]);  // the click did its work
    EXPECT_EQ(w_->detailKind, DetailPath);
    SendMessageW(w_->searchBox, EM_SETSEL, 6, 6);
    INPUT typed[2] = {};
    typed[0].type = typed[1].type = INPUT_KEYBOARD;
    typed[0].ki.wVk = typed[1].ki.wVk = 'S';
    typed[1].ki.dwFlags = KEYEVENTF_KEYUP;
    SendInput(2, typed, sizeof(INPUT));
    pumpMessages(2000, [&] { return windowText(w_->searchBox) == u"reports"; });
    EXPECT_EQ(windowText(w_->searchBox), u"reports");
    w_->categorySelected = {};
    selectDetailKind(*w_, DetailExtension);
}

TEST_F(PopupKeyboard, DownFromTheBoxSelectsARowThatShowsOnScreen) {
    HWND list = w_->resultList;
    const std::vector<uint32_t> before = screenPixels(itemScreenRect(list, 0));
    ASSERT_FALSE(holds(before, RGB(0xF2, 0xED, 0xFF)));
    key(w_->searchBox, VK_DOWN);
    EXPECT_EQ(selectedRow(*w_), 0);
    EXPECT_EQ(GetFocus(), w_->searchBox);  // the box keeps the focus
    key(w_->searchBox, VK_DOWN);
    key(w_->searchBox, VK_DOWN);
    key(w_->searchBox, VK_UP);
    EXPECT_EQ(selectedRow(*w_), 1);
    pumpMessages(200);
    // The selected row in the accent's tint with the accent bar; the others white.
    const std::vector<uint32_t> selected = screenPixels(itemScreenRect(list, 1));
    EXPECT_TRUE(holds(selected, RGB(0xF2, 0xED, 0xFF)));
    EXPECT_TRUE(holds(selected, RGB(0x78, 0x56, 0xFF)));
    EXPECT_FALSE(holds(screenPixels(itemScreenRect(list, 0)), RGB(0xF2, 0xED, 0xFF)));
    // Typing still edits the text; Delete in the box keeps its meaning.
    key(w_->searchBox, VK_DELETE);
    EXPECT_EQ(windowText(w_->searchBox), u"");
}

TEST_F(PopupKeyboard, TabCyclesTheControlsAndEscapeHides) {
    key(w_->searchBox, VK_TAB);
    HWND next = GetFocus();
    EXPECT_NE(next, w_->searchBox);
    EXPECT_TRUE(IsChild(window_, next));
    // Enter on a focused button presses it.
    SetFocus(w_->detailButtons[1]);
    key(w_->detailButtons[1], VK_RETURN);
    EXPECT_EQ(w_->detailKind, DetailSize);
    selectDetailKind(*w_, DetailExtension);
    SetFocus(w_->searchBox);
    key(w_->searchBox, VK_ESCAPE);
    EXPECT_FALSE(IsWindowVisible(window_));
}

TEST_F(PopupKeyboard, OnlyF2AndTheMenuStartARename) {
    HWND list = w_->resultList;
    selectRow(*w_, 2);
    // What a slow second click does: the list asks to edit, and is refused.
    SendMessageW(list, LVM_EDITLABELW, 2, 0);
    EXPECT_EQ(SendMessageW(list, LVM_GETEDITCONTROL, 0, 0), 0);
    SetFocus(list);
    key(list, VK_F2);
    HWND edit = reinterpret_cast<HWND>(SendMessageW(list, LVM_GETEDITCONTROL, 0, 0));
    ASSERT_TRUE(edit);
    // Escape ends the edit first, and leaves the popup shown.
    key(edit, VK_ESCAPE);
    pumpMessages(100);
    EXPECT_EQ(SendMessageW(list, LVM_GETEDITCONTROL, 0, 0), 0);
    EXPECT_TRUE(IsWindowVisible(window_));
}

// F2's box lies over the name in the row's font, its text where the row draws
// the name, above the detail line, with the name selected up to its extension;
// typing keeps it there.
TEST_F(PopupKeyboard, TheRenameBoxCoversTheNameAndSelectsItWithoutTheExtension) {
    HWND list = w_->resultList;
    selectRow(*w_, 2);
    SetFocus(list);
    key(list, VK_F2);
    HWND edit = reinterpret_cast<HWND>(SendMessageW(list, LVM_GETEDITCONTROL, 0, 0));
    ASSERT_TRUE(edit);
    pumpMessages(50);
    const int dpi = windowDpi(*w_);
    RECT item{LVIR_BOUNDS, 0, 0, 0};
    SendMessageW(list, LVM_GETITEMRECT, 2, reinterpret_cast<LPARAM>(&item));
    const auto check = [&] {
        RECT box{};
        GetWindowRect(edit, &box);
        MapWindowPoints(nullptr, list, reinterpret_cast<POINT*>(&box), 2);
        RECT client{};
        GetClientRect(edit, &client);
        POINT text{};
        MapWindowPoints(edit, list, &text, 1);
        const LRESULT first = SendMessageW(edit, EM_POSFROMCHAR, 0, 0);
        EXPECT_EQ(text.x + static_cast<short>(LOWORD(first)),
                  rowNameRect({item.left, item.top, item.right, item.bottom}, dpi).left);  // where the name is drawn
        EXPECT_GE(box.top, item.top);
        EXPECT_LE(box.bottom, item.top + MulDiv(4, dpi, 96) + MulDiv(18, dpi, 96) + 1);  // the detail line stays clear
        EXPECT_LE(box.right, item.right);
    };
    check();
    EXPECT_EQ(reinterpret_cast<HFONT>(SendMessageW(edit, WM_GETFONT, 0, 0)), w_->mainFont);
    DWORD start = 0, end = 0;
    SendMessageW(edit, EM_GETSEL, reinterpret_cast<WPARAM>(&start), reinterpret_cast<LPARAM>(&end));
    EXPECT_EQ(start, 0u);
    EXPECT_EQ(end, 8u);  // "report 2" of "report 2.txt"
    SendMessageW(edit, WM_CHAR, L'x', 1);
    pumpMessages(50);
    check();
    key(edit, VK_ESCAPE);
    pumpMessages(100);
    EXPECT_EQ(itemText(list, 2), u"report 2.txt");
}

TEST_F(PopupKeyboard, TheListKeepsSelectionAndTopRowAcrossANewAnswer) {
    HWND list = w_->resultList;
    show(numberedRows(60));
    selectRow(*w_, 30);
    SendMessageW(list, LVM_ENSUREVISIBLE, 30, FALSE);
    const int topBefore = static_cast<int>(SendMessageW(list, LVM_GETTOPINDEX, 0, 0));
    ASSERT_GT(topBefore, 10);
    // A new index revision: the same query, one new row in front.
    RefreshTiming timing;
    showRows(*w_, u"report", numberedRows(60, u"a new report.txt"), timing);
    EXPECT_EQ(selectedRow(*w_), 31);
    EXPECT_EQ(w_->rows[31].name, u"report 30.txt");
    EXPECT_EQ(SendMessageW(list, LVM_GETTOPINDEX, 0, 0), topBefore + 1);
    EXPECT_EQ(itemText(list, 0), u"a new report.txt");
    EXPECT_EQ(itemText(list, 31), u"report 30.txt");
    // A new text starts at the top with nothing selected.
    showRows(*w_, u"reports", numberedRows(60), timing);
    EXPECT_EQ(selectedRow(*w_), -1);
    EXPECT_EQ(SendMessageW(list, LVM_GETTOPINDEX, 0, 0), 0);
}

TEST_F(PopupKeyboard, TypingInTheListEditsTheQueryAndTheFocusShowsWithNoRowSelected) {
    HWND list = w_->resultList;
    selectRow(*w_, -1);
    SetFocus(list);
    pumpMessages(200);
    // No row to outline: the list itself is outlined in the accent.
    RECT edge{};
    GetWindowRect(list, &edge);
    edge.bottom = edge.top + 3;
    EXPECT_TRUE(holds(screenPixels(edge), RGB(0x78, 0x56, 0xFF)));
    SetFocus(w_->searchBox);
    pumpMessages(200);
    EXPECT_FALSE(holds(screenPixels(edge), RGB(0x78, 0x56, 0xFF)));

    SetFocus(list);
    SendMessageW(list, WM_CHAR, L's', 1);
    EXPECT_EQ(GetFocus(), w_->searchBox);
    EXPECT_EQ(windowText(w_->searchBox), u"reports");
    SetFocus(list);
    SendMessageW(list, WM_CHAR, L'\b', 1);
    EXPECT_EQ(windowText(w_->searchBox), u"report");
    KillTimer(window_, TIMER_SEARCH_PAUSE);
}

TEST_F(PopupKeyboard, CopyingAPathSaysSoInTheStatusLine) {
    selectRow(*w_, 1);
    copyItemPath(*w_);
    EXPECT_EQ(windowText(w_->statusLabel), u"Path copied");
    ASSERT_TRUE(OpenClipboard(window_));
    HANDLE data = GetClipboardData(CF_UNICODETEXT);
    ASSERT_TRUE(data);
    EXPECT_STREQ(static_cast<const wchar_t*>(GlobalLock(data)), L"C:\\data\\report 1.txt");
    GlobalUnlock(data);
    CloseClipboard();
    // The notice ends with its timer and the count comes back.
    SendMessageW(window_, WM_TIMER, TIMER_STATUS_NOTICE, 0);
    EXPECT_NE(windowText(w_->statusLabel), u"Path copied");
}

TEST_F(PopupKeyboard, ACutRowShowsWholeInATipOnHoverAndOnKeyboardSelection) {
    std::vector<ResultRow> rows = numberedRows(3);
    rows[1].name = u"a very long name that the row cannot hold " + std::u16string(60, u'x') + u".txt";
    rows[1].fullPath = u"C:\\data\\" + rows[1].name;
    show(rows);
    HWND list = w_->resultList;
    auto tipShown = [] { return rowTipWindow() && IsWindowVisible(rowTipWindow()); };
    RECT r{LVIR_BOUNDS, 0, 0, 0};
    SendMessageW(list, LVM_GETITEMRECT, 1, reinterpret_cast<LPARAM>(&r));
    SendMessageW(list, WM_MOUSEMOVE, 0, MAKELPARAM(r.left + 20, (r.top + r.bottom) / 2));
    pumpMessages(300, tipShown);
    ASSERT_TRUE(tipShown());
    EXPECT_EQ(windowText(rowTipWindow()), rows[1].name + u"\r\n" + rows[1].fullPath);
    // A row that shows whole needs no tip.
    SendMessageW(list, LVM_GETITEMRECT, 0, reinterpret_cast<LPARAM>(&r));
    SendMessageW(list, WM_MOUSEMOVE, 0, MAKELPARAM(r.left + 20, (r.top + r.bottom) / 2));
    pumpMessages(100);
    EXPECT_FALSE(tipShown());
    // From the keyboard: Down in the box onto the cut row.
    selectRow(*w_, 0);
    key(w_->searchBox, VK_DOWN);
    pumpMessages(300, tipShown);
    EXPECT_TRUE(tipShown());
    hidePopup(*w_);
    EXPECT_FALSE(tipShown());
}

TEST_F(PopupKeyboard, TheScrollBarOnlyWhenRowsOverflow) {
    HWND list = w_->resultList;
    EXPECT_FALSE(GetWindowLongPtrW(list, GWL_STYLE) & WS_VSCROLL);  // five rows fit
    show(numberedRows(60));
    EXPECT_TRUE(GetWindowLongPtrW(list, GWL_STYLE) & WS_VSCROLL);
}

TEST_F(PopupKeyboard, RenamePatchesTheRowAndCommandsActOnTheRenamedItem) {
    wchar_t temp[MAX_PATH] = {};
    GetTempPathW(MAX_PATH, temp);
    const std::wstring folder = std::wstring(temp) + L"Kestrion Rename";
    CreateDirectoryW(folder.c_str(), nullptr);
    const std::wstring before = folder + L"\\draft.txt", after = folder + L"\\final.md";
    DeleteFileW(after.c_str());
    HANDLE file = CreateFileW(before.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    ASSERT_NE(file, INVALID_HANDLE_VALUE);
    CloseHandle(file);
    ResultRow row;
    row.name = u"draft.txt";
    row.fullPath = fromWide(before.c_str());
    row.folderText = fromWide(folder.c_str());
    row.extensionText = u"txt";
    std::vector<ResultRow> rows = numberedRows(3);
    rows.insert(rows.begin() + 1, row);
    show(rows);
    selectRow(*w_, 1);

    EXPECT_TRUE(renameItem(*w_, 1, L"  final.md "));
    EXPECT_NE(GetFileAttributesW(after.c_str()), INVALID_FILE_ATTRIBUTES);
    EXPECT_EQ(w_->rows[1].name, u"final.md");
    EXPECT_EQ(w_->rows[1].fullPath, fromWide(after.c_str()));
    EXPECT_EQ(itemText(w_->resultList, 1), u"final.md");
    EXPECT_EQ(selectedRow(*w_), 1);
    copyItemPath(*w_);
    std::wstring copied;
    if (OpenClipboard(nullptr)) {
        if (HANDLE data = GetClipboardData(CF_UNICODETEXT)) {
            copied = static_cast<const wchar_t*>(GlobalLock(data));
            GlobalUnlock(data);
        }
        CloseClipboard();
    }
    EXPECT_EQ(copied, after);
    DeleteFileW(after.c_str());
    RemoveDirectoryW(folder.c_str());
}

}  // namespace
