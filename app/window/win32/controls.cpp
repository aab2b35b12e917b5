// Fonts, controls and layout of the search window, and the search box,
// category and detail-kind behaviour.
#include "app/main/win32/wide_text.h"
#include "app/window/win32/search_window.h"

namespace {

constexpr const wchar_t* categoryNames[categoryCount] = {L"Video",      L"Audio",  L"Compressed", L"Document",
                                                          L"Executable", L"Folder", L"Image"};
constexpr const wchar_t* detailNames[detailKindCount] = {L"Extension", L"Size",     L"Path",
                                                          L"Created",   L"Modified", L"Changed"};

HFONT makeFont(const LOGFONTW& base, int height, int weight) {
    LOGFONTW font = base;
    font.lfHeight = -height;
    if (weight != 0) font.lfWeight = weight;
    return CreateFontIndirectW(&font);
}

// A font that cannot be created keeps the previous handle.
void replaceFont(HFONT& slot, HFONT created) {
    if (!created) return;
    if (slot) DeleteObject(slot);
    slot = created;
}

void setFont(HWND control, HFONT font) {
    if (control && font) SendMessageW(control, WM_SETFONT, reinterpret_cast<WPARAM>(font), TRUE);
}

void moveTo(HWND control, const Rect& r) {
    if (control) MoveWindow(control, r.left, r.top, r.width(), r.height(), TRUE);
}

HWND makeControl(SearchWindow& w, const wchar_t* className, const wchar_t* text, DWORD style, int id) {
    return CreateWindowExW(0, className, text, WS_CHILD | style, 0, 0, 0, 0, w.window,
                           reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)),
                           reinterpret_cast<HINSTANCE>(GetWindowLongPtrW(w.window, GWLP_HINSTANCE)), nullptr);
}

// Ctrl+A selects all, Delete empties a non-empty box, Enter opens the selection.
LRESULT CALLBACK searchBoxProc(HWND box, UINT message, WPARAM wParam, LPARAM lParam, UINT_PTR, DWORD_PTR) {
    if (message == WM_KEYDOWN) {
        if (wParam == 'A' && GetKeyState(VK_CONTROL) < 0) {
            SendMessageW(box, EM_SETSEL, 0, -1);
            return 0;
        }
        if (wParam == VK_DELETE && GetWindowTextLengthW(box) > 0) {
            SetWindowTextW(box, L"");
            return 0;
        }
        if (wParam == VK_RETURN) {
            SendMessageW(GetParent(box), WM_KEYDOWN, wParam, lParam);
            return 0;
        }
    }
    if (message == WM_CHAR && (wParam == L'\r' || wParam == L'\n')) return 0;  // no beep for the forwarded Enter
    return DefSubclassProc(box, message, wParam, lParam);
}

}  // namespace

int windowDpi(const SearchWindow& w) {
    // The stored value follows the window's own DPI: taken at creation and
    // at every DPI change.
    if (w.dpi > 0) return w.dpi;
    return effectiveDpi(w.window ? static_cast<int>(GetDpiForWindow(w.window)) : 0, 0);
}

int scaled(const SearchWindow& w, int dipValue) { return dip(dipValue, windowDpi(w)); }

void createFonts(SearchWindow& w) {
    const int dpi = w.dpi != 0 ? w.dpi : static_cast<int>(GetDpiForSystem());
    NONCLIENTMETRICSW metrics{};
    metrics.cbSize = sizeof(metrics);
    SystemParametersInfoW(SPI_GETNONCLIENTMETRICS, sizeof(metrics), &metrics, 0);
    const LOGFONTW& base = metrics.lfMessageFont;
    replaceFont(w.mainFont, makeFont(base, dip(15, dpi), 0));
    replaceFont(w.secondaryFont, makeFont(base, dip(12, dpi), 0));
    replaceFont(w.buttonFont, makeFont(base, dip(13, dpi), 500));
    replaceFont(w.statusFont, makeFont(base, dip(13, dpi), 0));
    replaceFont(w.brandFont, makeFont(base, dip(15, dpi), 700));
    replaceFont(w.categoryFont, makeFont(base, dip(11, dpi), 700));
    replaceFont(w.categoryFontNarrow, makeFont(base, dip(10, dpi), 700));
    applyFonts(w);
}

void applyFonts(SearchWindow& w) {
    for (HWND control : {w.searchBox, w.clearButton, w.scopeLabel, w.computerButton, w.folderButton, w.resultList}) {
        setFont(control, w.mainFont);
    }
    for (HWND control : w.categoryButtons) setFont(control, w.mainFont);
    for (HWND control : w.detailButtons) setFont(control, w.mainFont);
    setFont(w.statusLabel, w.statusFont);
}

void destroyFonts(SearchWindow& w) {
    for (HFONT* font : {&w.mainFont, &w.secondaryFont, &w.buttonFont, &w.statusFont, &w.brandFont, &w.categoryFont,
                        &w.categoryFontNarrow}) {
        if (*font) DeleteObject(*font);
        *font = nullptr;
    }
}

void createControls(SearchWindow& w) {
    const DWORD ownerButton = WS_VISIBLE | WS_TABSTOP | BS_OWNERDRAW;
    w.searchBox = makeControl(w, L"Edit", L"", WS_VISIBLE | WS_TABSTOP | ES_AUTOHSCROLL, IDC_SEARCH_BOX);
    if (w.searchBox) {
        SendMessageW(w.searchBox, EM_LIMITTEXT, 260, 0);
        SetWindowSubclass(w.searchBox, searchBoxProc, 1, 0);
    }
    w.clearButton = makeControl(w, L"Button", L"\u00D7", WS_TABSTOP | BS_OWNERDRAW, IDC_CLEAR_BUTTON);
    w.scopeLabel = makeControl(w, L"Static", L"", WS_VISIBLE | SS_PATHELLIPSIS | SS_NOTIFY, IDC_SCOPE_LABEL);
    if (w.scopeLabel) SetWindowSubclass(w.scopeLabel, scopeLabelProc, 1, 0);
    w.computerButton = makeControl(w, L"Button", L"Computer", ownerButton, IDC_COMPUTER_BUTTON);
    w.folderButton = makeControl(w, L"Button", L"Search folder", ownerButton, IDC_FOLDER_BUTTON);
    for (int i = 0; i < categoryCount; ++i) {
        w.categoryButtons[i] = makeControl(w, L"Button", categoryNames[i], ownerButton, IDC_CATEGORY_FIRST + i);
    }
    for (int k = 0; k < detailKindCount; ++k) {
        w.detailButtons[k] = makeControl(w, L"Button", detailNames[k], ownerButton | BS_PUSHLIKE, IDC_DETAIL_FIRST + k);
        if (w.detailButtons[k]) {
            SendMessageW(w.detailButtons[k], BM_SETCHECK, k == w.detailKind ? BST_CHECKED : BST_UNCHECKED, 0);
        }
    }
    w.statusLabel =
        makeControl(w, L"Static", L"Indexing files...", WS_VISIBLE | SS_CENTERIMAGE | SS_NOPREFIX, IDC_STATUS_LABEL);
    w.reindexButton = makeControl(w, L"Button", L"Re-Index", ownerButton, IDC_REINDEX_BUTTON);
    w.resultList = makeControl(w, WC_LISTVIEWW, nullptr,
                               WS_VISIBLE | WS_VSCROLL | WS_TABSTOP | LVS_REPORT | LVS_SINGLESEL | LVS_SHOWSELALWAYS |
                                   LVS_EDITLABELS | LVS_OWNERDRAWFIXED | LVS_NOCOLUMNHEADER,
                               IDC_RESULT_LIST);
    applyFonts(w);
    if (w.resultList) {
        const DWORD extended = LVS_EX_FULLROWSELECT | LVS_EX_LABELTIP | LVS_EX_DOUBLEBUFFER;
        SendMessageW(w.resultList, LVM_SETEXTENDEDLISTVIEWSTYLE, static_cast<WPARAM>(-1), extended);
        SendMessageW(w.resultList, LVM_SETTEXTCOLOR, 0, RGB(0x40, 0x40, 0x40));
        SendMessageW(w.resultList, LVM_SETTEXTBKCOLOR, 0, RGB(0xFF, 0xFF, 0xFF));
        SendMessageW(w.resultList, LVM_SETBKCOLOR, 0, RGB(0xFF, 0xFF, 0xFF));
        SendMessageW(w.resultList, LVM_SETICONSPACING, 0, MAKELPARAM(0, scaled(w, rowHeightDip)));
        SetWindowSubclass(w.resultList, resultListProc, 1, 0);
        SendMessageW(w.resultList, LVM_SETVIEW, LV_VIEW_DETAILS, 0);
        SetScrollRange(w.resultList, SB_VERT, 0, 100, FALSE);
        SetScrollPos(w.resultList, SB_VERT, 0, FALSE);
    }
    for (HWND control : {w.scopeLabel, w.statusLabel, w.computerButton, w.folderButton, w.searchBox, w.reindexButton}) {
        if (control) InvalidateRect(control, nullptr, TRUE);
    }
    updateListScrollBars(w);
    updateClearButton(w);
    updateReindexButton(w);
}

void updateListScrollBars(SearchWindow& w) {
    if (!w.resultList) return;
    ShowScrollBar(w.resultList, SB_HORZ, FALSE);
    ShowScrollBar(w.resultList, SB_VERT, SendMessageW(w.resultList, LVM_GETITEMCOUNT, 0, 0) > 0);
}

void layoutWindow(SearchWindow& w) {
    if (!w.window) return;
    RECT client{};
    GetClientRect(w.window, &client);
    const int dpi = windowDpi(w);
    const int scrollWidth = GetSystemMetricsForDpi(SM_CXVSCROLL, static_cast<UINT>(dpi));
    w.layout = layoutWindowRects(client.right - client.left, client.bottom - client.top, dpi, scrollWidth);
    const WindowLayout& l = w.layout;

    if (w.searchBox) {
        SendMessageW(w.searchBox, EM_SETMARGINS, EC_LEFTMARGIN | EC_RIGHTMARGIN,
                     MAKELPARAM(l.searchMarginLeft, l.searchMarginRight));
    }
    moveTo(w.searchBox, l.searchBox);
    moveTo(w.clearButton, l.clearButton);
    moveTo(w.computerButton, l.computerButton);
    moveTo(w.folderButton, l.folderButton);
    moveTo(w.scopeLabel, l.scopeLabel);
    for (int i = 0; i < categoryCount; ++i) moveTo(w.categoryButtons[i], l.categoryLabels[i]);
    for (int k = 0; k < detailKindCount; ++k) moveTo(w.detailButtons[k], l.detailButtons[k]);
    layoutFooter(w);
    moveTo(w.resultList, l.resultList);
    if (w.resultList) {
        SendMessageW(w.resultList, LVM_SETCOLUMNWIDTH, 0, MAKELPARAM(static_cast<WORD>(l.listColumnWidth), 0));
        SendMessageW(w.resultList, LVM_SETICONSPACING, 0, MAKELPARAM(0, dip(rowHeightDip, dpi)));
        SendMessageW(w.resultList, LVM_SETVIEW, LV_VIEW_DETAILS, 0);
    }
    // The system owns the region once it is set.
    HRGN region = CreateRoundRectRgn(client.left, client.top, client.right + 1, client.bottom + 1, l.cornerDiameter,
                                     l.cornerDiameter);
    if (region && !SetWindowRgn(w.window, region, TRUE)) DeleteObject(region);
    updateListScrollBars(w);
    if (w.resultList) InvalidateRect(w.resultList, nullptr, TRUE);
    updateClearButton(w);
}

void layoutFooter(SearchWindow& w) {
    if (!w.window || !w.statusLabel || !w.reindexButton) return;
    RECT client{};
    GetClientRect(w.window, &client);
    const int dpi = windowDpi(w);
    std::u16string status = w.lastStatusText.empty() ? windowText(w.statusLabel) : w.lastStatusText;
    // Digits as "8", so changing counts do not move the button.
    for (char16_t& unit : status) {
        if (unit >= u'0' && unit <= u'9') unit = u'8';
    }
    int statusWidth = 0;
    int brandWidth = 0;
    if (HDC dc = GetDC(w.window)) {
        SIZE size{};
        HGDIOBJ previous = SelectObject(dc, w.statusFont ? w.statusFont : GetStockObject(DEFAULT_GUI_FONT));
        if (!status.empty() && GetTextExtentPoint32W(dc, wide(status), static_cast<int>(status.size()), &size)) {
            statusWidth = size.cx;
        }
        SelectObject(dc, w.brandFont ? w.brandFont : GetStockObject(DEFAULT_GUI_FONT));
        if (GetTextExtentPoint32W(dc, L"Kestrion", 8, &size)) brandWidth = size.cx;
        SelectObject(dc, previous);
        ReleaseDC(w.window, dc);
    }
    const FooterLayout f =
        layoutFooterRects(client.right - client.left, client.bottom - client.top, dpi, statusWidth, brandWidth);
    moveTo(w.statusLabel, f.statusLabel);
    moveTo(w.reindexButton, f.reindexButton);
}

void updateClearButton(SearchWindow& w) {
    if (!w.clearButton) return;
    const bool hasText = w.searchBox && GetWindowTextLengthW(w.searchBox) > 0;
    ShowWindow(w.clearButton, hasText ? SW_SHOW : SW_HIDE);
    InvalidateRect(w.clearButton, nullptr, TRUE);
}

void toggleCategory(SearchWindow& w, int index) {
    if (index < 0 || index >= categoryCount) return;
    w.categorySelected[index] = !w.categorySelected[index];
    const Rect highlight = categoryHighlightRect(w.layout, index, windowDpi(w));
    const RECT area{highlight.left, highlight.top, highlight.right, highlight.bottom};
    if (w.window) InvalidateRect(w.window, &area, FALSE);
    if (w.categoryButtons[index]) InvalidateRect(w.categoryButtons[index], nullptr, TRUE);
    RefreshResults(w);
}

void selectDetailKind(SearchWindow& w, int kind) {
    if (kind < 0 || kind >= detailKindCount) return;
    w.detailKind = kind;
    for (int k = 0; k < detailKindCount; ++k) {
        if (!w.detailButtons[k]) continue;
        SendMessageW(w.detailButtons[k], BM_SETCHECK, k == kind ? BST_CHECKED : BST_UNCHECKED, 0);
        InvalidateRect(w.detailButtons[k], nullptr, TRUE);
    }
    RefreshResults(w);
}
