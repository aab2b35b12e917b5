// The search window in-process under Wine: its controls, their places at
// 96 DPI, the search box keys, the toggles, painting into a bitmap, and the
// screenshots of the window at 96 and 144 DPI.
#include <windows.h>
#include <commctrl.h>

#include <gtest/gtest.h>

#include <algorithm>

#include "app/main/win32/wide_text.h"
#include "app/window/win32/icon_calls.h"
#include "app/window/win32/search_window.h"
#include "icons/icon_accent.h"
#include "icons/icon_set.h"
#include "tests/windows/app_test_support.h"

namespace {

using namespace apptest;

// One expected control of the window. A null text means that the caption is not compared, as for
// the status line and the result list.
struct ControlCase {
    int id;
    const wchar_t* className;
    const wchar_t* text;
};

// GetWindowRect answers in screen coordinates, while the layout is in the parent's client
// coordinates. Mapping from a null window means from the screen, and the count of 2 treats the
// RECT as its two corner points, so both corners move in one call.
RECT clientRectOf(HWND control) {
    RECT r{};
    GetWindowRect(control, &r);
    MapWindowPoints(nullptr, GetParent(control), reinterpret_cast<POINT*>(&r), 2);
    return r;
}

// RECT has no equality operator; the layout's Rect can be compared by EXPECT_EQ.
Rect toRect(const RECT& r) { return Rect{r.left, r.top, r.right, r.bottom}; }

// Sends a key press straight to the control's window procedure, with Ctrl held or not.
// SendMessageW returns only after the control has handled the key, so the thread's keyboard state
// can be put back at once. The message never passes through a message loop, so no TranslateMessage
// makes a WM_CHAR of it.
void pressKey(HWND control, WPARAM key, bool control_down) {
    BYTE keys[256] = {};
    GetKeyboardState(keys);
    BYTE changed[256];
    memcpy(changed, keys, sizeof(keys));
    // The high bit of a key's byte means that it is down. The else branch matters too: it clears a
    // Ctrl that was already down in the copied state.
    changed[VK_CONTROL] = control_down ? 0x80 : 0;
    SetKeyboardState(changed);
    SendMessageW(control, WM_KEYDOWN, key, 1);
    SetKeyboardState(keys);
}

// Fixture over the one window that these tests share. SetUp resets only the search text, the
// categories and the detail kind; a test that changes the rows, the scope folder or the DPI has to
// put them back itself, or the next test starts from them.
class SearchWindowTest : public ::testing::Test {
protected:
    void SetUp() override {
        window_ = sharedSearchWindow();
        ASSERT_TRUE(window_);
        w_ = &searchWindow();
        SetWindowTextW(w_->searchBox, L"");
        w_->categorySelected = {};
        // A bare id as wParam leaves the high word 0, which is BN_CLICKED, so this counts as a
        // click on the first detail button and selects Extension.
        SendMessageW(window_, WM_COMMAND, IDC_DETAIL_FIRST, 0);
        pumpMessages(50);
    }

    HWND window_ = nullptr;
    SearchWindow* w_ = nullptr;
};

TEST_F(SearchWindowTest, ControlsInTheirOrderWithIdsClassesAndTexts) {
    // The order of this table is part of the test: it is compared with the z-order of the
    // children, which is also the order in which Tab walks through them in dialog navigation.
    const ControlCase expected[] = {
        {1001, L"Edit", L""},           {1007, L"Button", L"\u00D7"},      {1002, L"Static", L""},
        {1003, L"Button", L"Computer"}, {1004, L"Button", L"Search folder"}, {1100, L"Button", L"Video"},
        {1101, L"Button", L"Audio"},    {1102, L"Button", L"Compressed"},  {1103, L"Button", L"Document"},
        {1104, L"Button", L"Executable"}, {1105, L"Button", L"Folder"},    {1106, L"Button", L"Image"},
        {1200, L"Button", L"Extension"}, {1201, L"Button", L"Size"},       {1202, L"Button", L"Path"},
        {1203, L"Button", L"Created"},  {1204, L"Button", L"Modified"},    {1205, L"Button", L"Changed"},
        {1005, L"Static", nullptr},     {1008, L"Button", L"Re-Index"},    {1006, L"SysListView32", nullptr},
    };
    HWND child = GetWindow(window_, GW_CHILD);
    for (const ControlCase& c : expected) {
        // Asserted, not expected: with too few children the loop would go on querying a null
        // window for each remaining entry.
        ASSERT_TRUE(child) << "missing control " << c.id;
        EXPECT_EQ(GetDlgCtrlID(child), c.id);
        wchar_t name[64] = {};
        GetClassNameW(child, name, 64);
        EXPECT_STREQ(name, c.className) << c.id;
        if (c.text) {
            wchar_t text[64] = {};
            GetWindowTextW(child, text, 64);
            EXPECT_STREQ(text, c.text) << c.id;
        }
        child = GetWindow(child, GW_HWNDNEXT);
    }
    // After the last entry the walk must have run out, so a control added to the window without an
    // entry here fails the test.
    EXPECT_EQ(child, nullptr);

    // Tab stops: everything but the two labels; the clear button starts hidden.
    EXPECT_FALSE(GetWindowLongPtrW(w_->scopeLabel, GWL_STYLE) & WS_TABSTOP);
    EXPECT_TRUE(GetWindowLongPtrW(w_->resultList, GWL_STYLE) & WS_TABSTOP);
    EXPECT_EQ(SendMessageW(w_->searchBox, EM_GETLIMITTEXT, 0, 0), 260);
    EXPECT_EQ(GetWindowLongPtrW(w_->detailButtons[0], GWL_STYLE) & BS_PUSHLIKE, BS_PUSHLIKE);
    const LONG_PTR listStyle = GetWindowLongPtrW(w_->resultList, GWL_STYLE);
    // Compared with the full mask because a plain truth test would pass with just one of the four
    // styles set.
    EXPECT_EQ(listStyle & (LVS_OWNERDRAWFIXED | LVS_NOCOLUMNHEADER | LVS_SINGLESEL | LVS_EDITLABELS),
              LVS_OWNERDRAWFIXED | LVS_NOCOLUMNHEADER | LVS_SINGLESEL | LVS_EDITLABELS);
}

// Checks the real controls in two ways: against layoutWindowRects, which shows that the window
// applies its layout, and against literal numbers, which pin the layout itself. A change inside
// layoutWindowRects moves both sides of the first kind of check and is caught only by the second.
TEST_F(SearchWindowTest, PositionsAt96DpiFollowTheLayout) {
    RECT client{};
    GetClientRect(window_, &client);
    // The literal rectangles below hold for a client area of 500 by 646 only, so another size ends
    // the test here.
    ASSERT_EQ(client.right, 500);
    ASSERT_EQ(client.bottom, 646);
    const WindowLayout l = layoutWindowRects(500, 646, 96, GetSystemMetricsForDpi(SM_CXVSCROLL, 96));
    EXPECT_EQ(toRect(clientRectOf(w_->searchBox)), l.searchBox);
    EXPECT_EQ(toRect(clientRectOf(w_->clearButton)), l.clearButton);
    EXPECT_EQ(toRect(clientRectOf(w_->computerButton)), (Rect{304, 16, 484, 42}));
    EXPECT_EQ(toRect(clientRectOf(w_->folderButton)), (Rect{304, 50, 484, 76}));
    EXPECT_EQ(toRect(clientRectOf(w_->scopeLabel)), l.scopeLabel);
    for (int i = 0; i < categoryCount; ++i) {
        EXPECT_EQ(toRect(clientRectOf(w_->categoryButtons[i])), l.categoryLabels[i]) << i;
    }
    for (int k = 0; k < detailKindCount; ++k) {
        EXPECT_EQ(toRect(clientRectOf(w_->detailButtons[k])), l.detailButtons[k]) << k;
    }
    EXPECT_EQ(toRect(clientRectOf(w_->resultList)), (Rect{16, 204, 484, 600}));
    const RECT reindex = clientRectOf(w_->reindexButton);
    EXPECT_EQ(reindex.bottom - reindex.top, 28);
    // The footer band is the bottom 38 pixels. The button is 28 high and starts 5 below the band's
    // top, at 613, which leaves 5 below it: 5 + 28 + 5 = 38.
    EXPECT_EQ(reindex.top, 646 - 38 + 5);
    const RECT status = clientRectOf(w_->statusLabel);
    EXPECT_EQ(status.left, 16);
    // Tied to the button's left edge, not to a number, since the button's width is not fixed by
    // this test: the status text ends 8 pixels before it.
    EXPECT_EQ(status.right, reindex.left - 8);
    EXPECT_EQ(w_->layout.searchFrame, (Rect{16, 27, 296, 65}));
}

TEST_F(SearchWindowTest, SearchBoxKeysAndTheClearButton) {
    SetWindowTextW(w_->searchBox, L"hello world");
    // IsWindowVisible is also false when a parent is hidden, so this check lets a hidden popup
    // pass. The WS_VISIBLE bit read next belongs to the button alone and tells whether the window
    // meant to show it.
    EXPECT_TRUE(IsWindowVisible(w_->clearButton) || !IsWindowVisible(window_));
    EXPECT_TRUE(GetWindowLongPtrW(w_->clearButton, GWL_STYLE) & WS_VISIBLE);
    SendMessageW(w_->searchBox, EM_SETSEL, 3, 3);
    // The caret stands at 3 with nothing selected, so a selection from 0 to 11, the length of
    // "hello world", can only come from Ctrl+A.
    pressKey(w_->searchBox, 'A', true);
    DWORD start = 0, end = 0;
    SendMessageW(w_->searchBox, EM_GETSEL, reinterpret_cast<WPARAM>(&start), reinterpret_cast<LPARAM>(&end));
    EXPECT_EQ(start, 0u);
    EXPECT_EQ(end, 11u);
    EXPECT_EQ(windowText(w_->searchBox), u"hello world");  // nothing typed

    // Delete empties the whole box wherever the caret is.
    SendMessageW(w_->searchBox, EM_SETSEL, 2, 2);
    pressKey(w_->searchBox, VK_DELETE, false);
    EXPECT_EQ(windowText(w_->searchBox), u"");
    EXPECT_FALSE(GetWindowLongPtrW(w_->clearButton, GWL_STYLE) & WS_VISIBLE);

    // The clear button empties it too.
    SetWindowTextW(w_->searchBox, L"abc");
    EXPECT_TRUE(GetWindowLongPtrW(w_->clearButton, GWL_STYLE) & WS_VISIBLE);
    SendMessageW(window_, WM_COMMAND, MAKEWPARAM(IDC_CLEAR_BUTTON, BN_CLICKED),
                 reinterpret_cast<LPARAM>(w_->clearButton));
    EXPECT_EQ(windowText(w_->searchBox), u"");
    EXPECT_FALSE(GetWindowLongPtrW(w_->clearButton, GWL_STYLE) & WS_VISIBLE);
}

TEST_F(SearchWindowTest, IconClickAndLabelClickToggleTheSameCategory) {
    // The category icons are painted by the window and are no controls, so a click on one arrives
    // as a mouse message of the parent with client coordinates. The labels are buttons and report
    // through WM_COMMAND. The first click turns the category on and the second turns it off, which
    // shows that both act on the same flag.
    const Rect icon = w_->layout.categoryIcons[2];
    const LPARAM centre = MAKELPARAM((icon.left + icon.right) / 2, (icon.top + icon.bottom) / 2);
    SendMessageW(window_, WM_LBUTTONDOWN, MK_LBUTTON, centre);
    EXPECT_TRUE(w_->categorySelected[2]);
    SendMessageW(window_, WM_COMMAND, MAKEWPARAM(IDC_CATEGORY_FIRST + 2, BN_CLICKED),
                 reinterpret_cast<LPARAM>(w_->categoryButtons[2]));
    EXPECT_FALSE(w_->categorySelected[2]);
    // A label's double-click notification refreshes but does not toggle.
    SendMessageW(window_, WM_COMMAND, MAKEWPARAM(IDC_CATEGORY_FIRST + 2, BN_DBLCLK),
                 reinterpret_cast<LPARAM>(w_->categoryButtons[2]));
    EXPECT_FALSE(w_->categorySelected[2]);
    // Outside every icon nothing changes.
    SendMessageW(window_, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(250, 400));
    // The point (250, 400) lies over the result list, but the message went directly to the parent,
    // so it is the parent's own hit test that must find no icon there. Comparing with an empty
    // selection covers every category at once.
    EXPECT_EQ(w_->categorySelected, CategorySelection{});
}

TEST_F(SearchWindowTest, ADetailButtonSelectsItsKind) {
    SendMessageW(window_, WM_COMMAND, MAKEWPARAM(IDC_DETAIL_FIRST + 3, BN_CLICKED),
                 reinterpret_cast<LPARAM>(w_->detailButtons[3]));
    EXPECT_EQ(w_->detailKind, 3);
    // Owner-drawn buttons keep no check state; the painting follows detailKind.
    SendMessageW(window_, WM_COMMAND, MAKEWPARAM(IDC_DETAIL_FIRST + 5, BN_DBLCLK),
                 reinterpret_cast<LPARAM>(w_->detailButtons[5]));
    // The second of two quick clicks on an owner-drawn button is reported as BN_DBLCLK, so it has
    // to select the kind just as BN_CLICKED does. Repeating a selection is harmless, unlike
    // repeating a category's toggle.
    EXPECT_EQ(w_->detailKind, 5);
}

TEST_F(SearchWindowTest, PaintingShowsThePaletteInABitmap) {
    const IconSlots& slots = iconSlots();
    // Must hold before the active picture is dereferenced for its accent colour below.
    ASSERT_TRUE(slots.categoryIconLoaded[0]) << "the video pictures are shipped beside the tests";
    w_->categorySelected[0] = true;
    Canvas canvas(500, 646);
    paintWindowInto(*w_, canvas.dc());
    EXPECT_EQ(canvas.at(250, 400), RGB(0xFF, 0xFF, 0xFF));  // body
    EXPECT_EQ(canvas.at(300, 45), RGB(0xF5, 0xF5, 0xF5));   // top panel
    EXPECT_EQ(canvas.at(250, 625), RGB(0xF5, 0xF5, 0xF5));  // footer band
    EXPECT_EQ(canvas.at(17, 46), RGB(0xC6, 0xC6, 0xC6));    // search outline
    EXPECT_EQ(canvas.at(100, 46), RGB(0xFF, 0xFF, 0xFF));   // inside the search frame
    // Video, selected: its accent behind the active picture drawn in white.
    const COLORREF accent = iconAccentColor(*slots.categoryIcons[0].active, RGB(0x78, 0x56, 0xFF));
    const Rect highlight = categoryHighlightRect(w_->layout, 0, 96);
    // Two pixels in from the left edge at half height: past the edge, away from the rounded
    // corners and short of the icon, so the plain fill is read.
    EXPECT_EQ(canvas.at(highlight.left + 2, (highlight.top + highlight.bottom) / 2), accent);
    const Rect icon = w_->layout.categoryIcons[0];
    EXPECT_TRUE(canvas.holds(RECT{icon.left, icon.top, icon.right, icon.bottom}, RGB(0xFF, 0xFF, 0xFF)));
    // Audio, not selected: grey highlight.
    const Rect grey = categoryHighlightRect(w_->layout, 1, 96);
    EXPECT_EQ(canvas.at(grey.left + 2, (grey.top + grey.bottom) / 2), RGB(0xE8, 0xE8, 0xE8));
    // Its corners are anti-aliased: the curve blends the highlight into the panel.
    bool blended = false;
    // Looks at the 3 by 3 pixels of the top left corner. With a hard-edged curve each of them
    // would be exactly the highlight or exactly the panel colour; a single pixel of a third colour
    // proves the blending.
    for (int y = grey.top; y < grey.top + 3; ++y) {
        for (int x = grey.left; x < grey.left + 3; ++x) {
            const COLORREF c = canvas.at(x, y);
            blended |= c != RGB(0xE8, 0xE8, 0xE8) && c != RGB(0xF5, 0xF5, 0xF5);
        }
    }
    EXPECT_TRUE(blended);
    w_->categorySelected[0] = false;
}

TEST_F(SearchWindowTest, TheActiveScopeButtonIsMarked) {
    Canvas canvas(180, 26);
    DRAWITEMSTRUCT item{};
    item.CtlType = ODT_BUTTON;
    item.hDC = canvas.dc();
    item.rcItem = RECT{0, 0, 180, 26};
    const std::u16string folder = w_->scopeFolder;
    // Draws both buttons for both scopes, four cases in all. The scope is set directly in the
    // window's state, with no indexing started, because the drawing reads it from there.
    for (const bool folderSet : {false, true}) {
        w_->scopeFolder = folderSet ? u"C:\\data" : u"";
        for (const int id : {IDC_COMPUTER_BUTTON, IDC_FOLDER_BUTTON}) {
            item.CtlID = id;
            item.hwndItem = id == IDC_COMPUTER_BUTTON ? w_->computerButton : w_->folderButton;
            ASSERT_TRUE(drawOwnerItem(*w_, item));
            // Exactly one button is active per scope. With no folder set, the computer button
            // gives false == false, so active, and the folder button true == false, so not active;
            // with a folder set both results swap.
            const bool active = (id == IDC_FOLDER_BUTTON) == folderSet;
            EXPECT_EQ(canvas.at(4, 13) == RGB(0xF2, 0xED, 0xFF), active) << id << " folder set " << folderSet;
        }
    }
    w_->scopeFolder = folder;
}

TEST_F(SearchWindowTest, OwnerDrawnSegmentsAndReIndex) {
    Canvas canvas(96, 28);
    DRAWITEMSTRUCT item{};
    item.CtlType = ODT_BUTTON;
    item.CtlID = IDC_DETAIL_FIRST;  // the selected Extension segment
    item.hwndItem = w_->detailButtons[0];
    item.hDC = canvas.dc();
    item.rcItem = RECT{0, 0, 78, 28};
    ASSERT_TRUE(drawOwnerItem(*w_, item));
    EXPECT_EQ(canvas.at(10, 5), RGB(0xF2, 0xED, 0xFF));
    EXPECT_TRUE(canvas.holds(RECT{8, 6, 70, 22}, RGB(0x78, 0x56, 0xFF)));  // the label's colour

    // Drawn over the first segment on the same canvas, so the panel colour at (10, 5) also shows
    // that an unselected segment fills its background and does not leave the selected tint
    // beneath.
    item.CtlID = IDC_DETAIL_FIRST + 1;  // not selected
    item.hwndItem = w_->detailButtons[1];
    drawOwnerItem(*w_, item);
    EXPECT_EQ(canvas.at(10, 5), RGB(0xF5, 0xF5, 0xF5));
    EXPECT_EQ(canvas.at(0, 14), RGB(0xE2, 0xE2, 0xE8));  // the divider on its left edge

    item.CtlID = IDC_REINDEX_BUTTON;
    item.hwndItem = w_->reindexButton;
    item.rcItem = RECT{0, 0, 96, 28};
    item.itemState = ODS_DISABLED;
    drawOwnerItem(*w_, item);
    EXPECT_EQ(canvas.at(8, 5), RGB(0xF4, 0xF4, 0xF4));
    EXPECT_FALSE(canvas.holds(RECT{8, 6, 88, 22}, RGB(0x40, 0x40, 0x40)));  // grey text, not the normal one
    // An id that none of the window's controls has: the function reports that it did not draw the
    // item.
    item.CtlID = 4711;
    EXPECT_FALSE(drawOwnerItem(*w_, item));
}

// Builds a row through toResultRow from a path alone. The name is what follows the last backslash,
// so C:\data\song.mp3 gives song.mp3; without a backslash, npos + 1 wraps to 0 and the whole path
// is the name.
ResultRow rowFor(const std::wstring& path, bool isDirectory) {
    ParsedRow parsed;
    parsed.path = fromWide(path.c_str());
    parsed.name = parsed.path.substr(parsed.path.rfind(u'\\') + 1);
    parsed.isDirectory = isDirectory;
    return toResultRow(parsed);
}

// Each row starts with its item's icon: the folder's, or the file's category's.
TEST_F(SearchWindowTest, RowsShowTheirItemsIcon) {
    ASSERT_TRUE(categoryIcon(viewFolder, false) && categoryIcon(viewAudio, false));
    const std::vector<ResultRow> saved = w_->rows;
    w_->rows = {rowFor(L"C:\\data\\song.mp3", false), rowFor(L"C:\\data", true)};
    // Set by hand, so the result depends on the icon drawn for a category and not on how a path is
    // given its category.
    w_->rows[0].category = viewAudio;
    w_->rows[1].category = viewFolder;
    std::vector<std::vector<COLORREF>> icons;
    for (int index = 0; index < 2; ++index) {
        Canvas canvas(460, 42);
        DRAWITEMSTRUCT item{};
        item.CtlType = ODT_LISTVIEW;
        item.CtlID = IDC_RESULT_LIST;
        item.itemID = static_cast<UINT>(index);
        item.hDC = canvas.dc();
        item.rcItem = RECT{0, 0, 460, 42};
        // Called directly with a hand-filled item; itemID is the index into the window's rows. The
        // item state stays 0, so neither row is drawn as selected or focused.
        drawRow(*w_, item);
        const Rect icon = rowIconRect({0, 0, 460, 42}, 96);
        std::vector<COLORREF> pixels;
        for (int y = icon.top; y < icon.bottom; ++y) {
            for (int x = icon.left; x < icon.right; ++x) pixels.push_back(canvas.at(x, y));
        }
        // The icon's area on a white row: if every pixel in it is white, nothing was drawn there.
        EXPECT_NE(std::count(pixels.begin(), pixels.end(), RGB(0xFF, 0xFF, 0xFF)), static_cast<long>(pixels.size()))
            << "row " << index << " draws no icon";
        icons.push_back(pixels);
    }
    EXPECT_NE(icons[0], icons[1]);  // a folder does not look like a song
    w_->rows = saved;
}

TEST_F(SearchWindowTest, TheSizeKindLoadsDetailsOfVisibleRows) {
    wchar_t temp[MAX_PATH] = {};
    GetTempPathW(MAX_PATH, temp);
    const std::wstring folder = std::wstring(temp) + L"Kestrion Details";
    CreateDirectoryW(folder.c_str(), nullptr);
    const std::wstring file = folder + L"\\sized.bin";
    // CREATE_ALWAYS truncates a file left by an interrupted run, so the size is exactly the 1536
    // bytes written below, which is 1.5 × 1024 and shows as "1.5 KB".
    HANDLE handle = CreateFileW(file.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    ASSERT_NE(handle, INVALID_HANDLE_VALUE);
    std::vector<char> bytes(1536, 'x');
    DWORD written = 0;
    WriteFile(handle, bytes.data(), 1536, &written, nullptr);
    CloseHandle(handle);

    w_->detailKind = DetailSize;
    w_->rows = {rowFor(file, false), rowFor(folder, true), rowFor(folder + L"\\gone.txt", false)};
    // Marks the rows as a new result. A batch of details belongs to the generation it was
    // requested for, as the dropped batch further down shows.
    ++w_->resultGeneration;
    RefreshTiming timing;
    fillResultList(*w_, timing);
    requestVisibleDetails(*w_);
    // The answer is taken in while messages are pumped, and detailsBusy falls once it has been
    // handled; five seconds is the limit, not the usual wait.
    pumpMessages(5000, [&] { return !w_->detailsBusy; });
    ASSERT_TRUE(w_->rows[0].detailsLoaded);
    EXPECT_EQ(w_->rows[0].sizeText, u"1.5 KB");
    EXPECT_EQ(w_->rows[0].createdText.size(), 16u);  // "YYYY-MM-DD HH:MM"
    EXPECT_EQ(w_->rows[0].changedText, w_->rows[0].modifiedText);
    EXPECT_EQ(w_->rows[1].sizeText, u"-");
    EXPECT_EQ(w_->rows[2].sizeText, u"");  // gone since the search
    EXPECT_EQ(w_->rows[2].modifiedText, u"-");
    EXPECT_TRUE(w_->rows[2].detailsLoaded);

    // A batch for rows that were replaced meanwhile is dropped.
    w_->rows = {rowFor(file, false)};
    requestVisibleDetails(*w_);
    // Raised after the request but before any message is pumped, so the answer arrives for an
    // outdated generation however fast the worker was. The row must stay unloaded, yet detailsBusy
    // must still fall, since the batch is over.
    ++w_->resultGeneration;
    pumpMessages(5000, [&] { return !w_->detailsBusy; });
    EXPECT_FALSE(w_->rows[0].detailsLoaded);
    EXPECT_FALSE(w_->detailsBusy);

    // Kinds without file details start no worker.
    w_->detailKind = DetailPath;
    // Cleared by hand, so that a true value after the call could come from that call only.
    w_->rows[0].detailsRequested = false;
    requestVisibleDetails(*w_);
    EXPECT_FALSE(w_->detailsBusy);
    EXPECT_FALSE(w_->rows[0].detailsRequested);

    w_->rows.clear();
    fillResultList(*w_, timing);
    // The file goes first, because RemoveDirectoryW removes only an empty folder.
    DeleteFileW(file.c_str());
    RemoveDirectoryW(folder.c_str());
}

// Rows for the screenshots with made-up paths. Their texts are given here and the rows are marked
// as loaded, as no such files exist to read details from.
std::vector<ResultRow> sampleRows() {
    const struct {
        const char16_t* name;
        const char16_t* folder;
        const char16_t* extension;
        const char16_t* size;
    } samples[] = {
        {u"quarterly report.pdf", u"C:\\Users\\ann\\Documents", u"pdf", u"1.5 MB"},
        {u"report notes.txt", u"C:\\Users\\ann\\Documents", u"txt", u"2.0 KB"},
        {u"reports", u"C:\\Users\\ann", u"<DIR>", u"-"},
        {u"report-2023.xlsx", u"D:\\Archive\\Finance", u"xlsx", u"88.4 KB"},
        {u"report template.docx", u"C:\\Users\\ann\\Templates", u"docx", u"31.0 KB"},
    };
    std::vector<ResultRow> rows;
    for (const auto& s : samples) {
        ResultRow row;
        row.name = s.name;
        row.folderText = s.folder;
        row.fullPath = std::u16string(s.folder) + u"\\" + s.name;
        row.extensionText = s.extension;
        row.sizeText = s.size;
        row.isDirectory = row.extensionText == u"<DIR>";
        row.detailsLoaded = true;
        rows.push_back(row);
    }
    return rows;
}

// Shows the popup with the sample rows as if they answered the query "report". Setting the text or
// choosing a kind can start the pause timer, whose search would replace the samples, so the timer
// is stopped after both. The rows are filled in again after the command, so that whatever it did
// to the list, the samples are what is shown.
void showWithRows(SearchWindow& w, HWND window, int detailKind) {
    SetWindowTextW(w.searchBox, L"report");
    KillTimer(window, TIMER_SEARCH_PAUSE);
    w.rows = sampleRows();
    RefreshTiming timing;
    fillResultList(w, timing);
    SendMessageW(window, WM_COMMAND, IDC_DETAIL_FIRST + detailKind, 0);
    KillTimer(window, TIMER_SEARCH_PAUSE);
    w.rows = sampleRows();
    fillResultList(w, timing);
    updateStatus(w, w.rows.size());
    w.clicks = PopupClickState{};
    showPopup(w);
    // A selected row and the mouse over "Computer", as a user would see them.
    selectRow(w, 1);
    // Stands in for the mouse, which is not moved. The button must be invalidated to repaint in
    // its hot look, and the messages pumped for it to reach the screen. Clearing hotButton
    // afterwards invalidates nothing, so the look stays until the next repaint and the caller's
    // screenshot can catch it.
    w.hotButton = w.computerButton;
    InvalidateRect(w.computerButton, nullptr, FALSE);
    pumpMessages(400);
    w.hotButton = nullptr;
}

// Captures the window's rectangle in screen coordinates, so the window has to be visible. The name
// is widened one char at a time, which is right for ASCII names only.
bool saveWindowShot(HWND window, const std::string& file) {
    RECT r{};
    GetWindowRect(window, &r);
    return saveScreenshotTo(screenshotFile(std::wstring(file.begin(), file.end())), r);
}

TEST_F(SearchWindowTest, ScreenshotsAt96And144Dpi) {
    showWithRows(*w_, window_, DetailPath);
    ASSERT_TRUE(IsWindowVisible(window_));
    EXPECT_TRUE(saveWindowShot(window_, "window-96dpi.png"));

    // The window moves to a 144 DPI monitor.
    RECT bigger{100, 50, 100 + 750, 50 + 969};
    // WM_DPICHANGED carries the new DPI in both words and the suggested window rectangle in
    // lParam. The rectangle is the normal size times 1.5: 500 becomes 750 and 646 becomes 969. The
    // client area is expected to match it exactly, as the window has no frame around it.
    SendMessageW(window_, WM_DPICHANGED, MAKEWPARAM(144, 144), reinterpret_cast<LPARAM>(&bigger));
    RECT client{};
    GetClientRect(window_, &client);
    EXPECT_EQ(client.right, 750);
    EXPECT_EQ(client.bottom, 969);
    EXPECT_EQ(w_->layout.searchFrame.height(), 57);
    // The rectangle at 96 DPI, (304, 16, 484, 42), times 1.5.
    EXPECT_EQ(toRect(clientRectOf(w_->computerButton)), (Rect{456, 24, 726, 63}));
    showWithRows(*w_, window_, DetailSize);
    EXPECT_TRUE(saveWindowShot(window_, "window-144dpi.png"));

    RECT normal{100, 50, 600, 696};
    // Back to 96 DPI and the normal size, which other tests on the shared window rely on for their
    // fixed pixel positions.
    SendMessageW(window_, WM_DPICHANGED, MAKEWPARAM(96, 96), reinterpret_cast<LPARAM>(&normal));
    hidePopup(*w_);
    SetWindowTextW(w_->searchBox, L"");
    w_->rows.clear();
    RefreshTiming timing;
    fillResultList(*w_, timing);
    GetClientRect(window_, &client);
    EXPECT_EQ(client.right, 500);
}

// At every DPI the popup, shown beside the tray, lies inside its monitor's
// work area with the search box and the category buttons on screen; the list
// alone is shorter where the full height does not fit (192 and 240 DPI on a
// 1080-line screen).
TEST_F(SearchWindowTest, ThePopupFitsTheWorkAreaAtEveryDpi) {
    for (const int dpi : {96, 144, 192, 240}) {
        SCOPED_TRACE(dpi);
        // At 192 DPI this suggests 1000 by 1292 pixels, taller than a 1080-line screen, so
        // showPopup has to shorten the window.
        RECT suggested{100, 50, 100 + MulDiv(500, dpi, 96), 50 + MulDiv(646, dpi, 96)};
        SendMessageW(window_, WM_DPICHANGED, MAKEWPARAM(dpi, dpi), reinterpret_cast<LPARAM>(&suggested));
        w_->clicks = PopupClickState{};
        showPopup(*w_);
        pumpMessages(50);
        MONITORINFO monitor{};
        monitor.cbSize = sizeof(monitor);
        ASSERT_TRUE(GetMonitorInfoW(MonitorFromWindow(window_, MONITOR_DEFAULTTONEAREST), &monitor));
        const Rect work = toRect(monitor.rcWork);
        // Both rectangles are in screen coordinates. Right and bottom lie one past the last pixel,
        // so touching the edge of the work area still counts as inside.
        const auto inside = [&](HWND control) {
            RECT r{};
            GetWindowRect(control, &r);
            return r.left >= work.left && r.top >= work.top && r.right <= work.right && r.bottom <= work.bottom;
        };
        EXPECT_TRUE(inside(window_));
        EXPECT_TRUE(inside(w_->searchBox));
        for (HWND button : w_->categoryButtons) EXPECT_TRUE(inside(button));
        EXPECT_TRUE(inside(w_->reindexButton));
        // The search frame keeps its full scaled height even where the window was shortened: 76 at
        // 192 DPI and 95 at 240.
        EXPECT_EQ(w_->layout.searchFrame.height(), MulDiv(38, dpi, 96));
        // The list gives up the missing height, but must stay taller than 42 scaled pixels, the
        // height at which the icon test draws a row.
        EXPECT_GT(w_->layout.resultList.height(), MulDiv(42, dpi, 96));
        hidePopup(*w_);
    }
    RECT normal{100, 50, 600, 696};
    SendMessageW(window_, WM_DPICHANGED, MAKEWPARAM(96, 96), reinterpret_cast<LPARAM>(&normal));
}

}  // namespace
