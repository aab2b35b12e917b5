// Fonts, controls and layout of the search window, and the search box,
// category and detail-kind behaviour.
#include <algorithm>

#include "app/history/win32/history_store.h"
#include "app/main/win32/wide_text.h"
#include "app/window/label_fit.h"
#include "app/window/win32/search_window.h"

namespace {

// In the order of ViewCategory (app/window/result_row.h). Button i takes its label and its id from
// position i, so a change of order here must be made there too.
constexpr const wchar_t* categoryNames[categoryCount] = {L"Video",      L"Audio",  L"Compressed", L"Document",
                                                          L"Executable", L"Folder", L"Image"};
constexpr const wchar_t* detailNames[detailKindCount] = {L"Extension", L"Size",     L"Path",
                                                          L"Created",   L"Modified", L"Changed"};

// The height is negated to mean the characters without their internal leading. A weight of 0 keeps
// the weight of base. The caller owns the font and must expect null.
HFONT makeFont(const LOGFONTW& base, int height, int weight) {
    LOGFONTW font = base;
    font.lfHeight = -height;
    if (weight != 0) font.lfWeight = weight;
    return CreateFontIndirectW(&font);
}

// A font that cannot be created keeps the previous handle.
void replaceFont(HFONT& slot, HFONT created) {
    if (!created) return;
    // Controls that were given the old font still hold its handle at this point, so applyFonts has
    // to follow for the fonts it hands out.
    if (slot) DeleteObject(slot);
    slot = created;
}

void setFont(HWND control, HFONT font) {
    if (control && font) SendMessageW(control, WM_SETFONT, reinterpret_cast<WPARAM>(font), TRUE);
}

void moveTo(HWND control, const Rect& r) {
    if (control) MoveWindow(control, r.left, r.top, r.width(), r.height(), TRUE);
}

// Created without size or place; layoutWindow moves it later. For a child window the menu argument
// carries the control's id.
HWND makeControl(SearchWindow& w, const wchar_t* className, const wchar_t* text, DWORD style, int id) {
    return CreateWindowExW(0, className, text, WS_CHILD | style, 0, 0, 0, 0, w.window,
                           reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)),
                           reinterpret_cast<HINSTANCE>(GetWindowLongPtrW(w.window, GWLP_HINSTANCE)), nullptr);
}

// The high bit of the state means down, which makes the SHORT negative. The state is the one that
// belongs to the message being handled, not that of the keyboard right now.
bool keyDown(int key) { return GetKeyState(key) < 0; }

// Up, Down, Page Up and Page Down move the list's selection while the box
// keeps the focus; Enter opens the selected row and Shift+Enter reveals it;
// Ctrl+A selects all and Delete empties a non-empty box. Every other key
// edits the text.
LRESULT CALLBACK searchBoxProc(HWND box, UINT message, WPARAM wParam, LPARAM lParam, UINT_PTR, DWORD_PTR) {
    SearchWindow& w = searchWindow();
    if (message == WM_GETDLGCODE) {
        // Enter would otherwise go to the window as a dialog's OK.
        LRESULT code = DefSubclassProc(box, message, wParam, lParam);
        // Null when the dialog code is asked for in general; otherwise the message that is about
        // to be handled.
        const MSG* key = reinterpret_cast<const MSG*>(lParam);
        if (key && key->message == WM_KEYDOWN &&
            searchBoxKey(static_cast<unsigned>(key->wParam), keyDown(VK_CONTROL), keyDown(VK_SHIFT)).action !=
                KeyAction::None) {
            // Claimed just for keys that searchBoxKey gives an action, so the others keep their
            // meaning for the dialog handling.
            code |= DLGC_WANTALLKEYS;
        }
        return code;
    }
    // Up in an empty box recalls a query before it moves the list.
    if (message == WM_KEYDOWN &&
        historyKeyDown(box, static_cast<unsigned>(wParam), keyDown(VK_CONTROL), keyDown(VK_SHIFT))) {
        return 0;
    }
    if (message == WM_KEYDOWN) {
        const KeyCommand command =
            searchBoxKey(static_cast<unsigned>(wParam), keyDown(VK_CONTROL), keyDown(VK_SHIFT));
        switch (command.action) {
            case KeyAction::SelectAllText:
                SendMessageW(box, EM_SETSEL, 0, -1);
                return 0;
            case KeyAction::ClearText:
                // Nothing to clear: the key goes on to the edit control like an ordinary one.
                if (GetWindowTextLengthW(box) == 0) break;
                SetWindowTextW(box, L"");
                return 0;
            case KeyAction::MoveSelection:
                moveListSelection(w, command.move);
                return 0;
            case KeyAction::Open:
                openItem(w);
                return 0;
            case KeyAction::Reveal:
                revealItem(w);
                return 0;
            default:
                break;
        }
    }
    // The character arrives as a message of its own, so returning 0 for the key press above does
    // not hold it back.
    if (message == WM_CHAR && (wParam == L'\r' || wParam == L'\n')) return 0;  // no beep after Enter
    return DefSubclassProc(box, message, wParam, lParam);
}

bool isOwnerButton(const SearchWindow& w, HWND control) {
    // A button that could not be created is stored as null, and a null control would match it.
    if (!control) return false;
    for (HWND button : {w.clearButton, w.computerButton, w.folderButton, w.reindexButton}) {
        if (button == control) return true;
    }
    for (HWND button : w.categoryButtons) {
        if (button == control) return true;
    }
    for (HWND button : w.detailButtons) {
        if (button == control) return true;
    }
    return false;
}

// One tip for the status label, owned by the main window and so destroyed with it. Returns null
// when the tip cannot be created.
HWND makeStatusTip(SearchWindow& w) {
    HWND tip = CreateWindowExW(WS_EX_TOPMOST, TOOLTIPS_CLASSW, nullptr, WS_POPUP | TTS_ALWAYSTIP | TTS_NOPREFIX, 0, 0,
                               0, 0, w.window, nullptr,
                               reinterpret_cast<HINSTANCE>(GetWindowLongPtrW(w.window, GWLP_HINSTANCE)), nullptr);
    if (!tip) return nullptr;
    TTTOOLINFOW tool{};
    tool.cbSize = sizeof(tool);
    // uId is read as a window handle here, and the tip watches the label's mouse messages itself,
    // so nothing has to be relayed to it.
    tool.uFlags = TTF_IDISHWND | TTF_SUBCLASS;
    tool.hwnd = w.window;
    tool.uId = reinterpret_cast<UINT_PTR>(w.statusLabel);
    tool.lpszText = const_cast<wchar_t*>(L"");
    SendMessageW(tip, TTM_ADDTOOLW, 0, reinterpret_cast<LPARAM>(&tool));
    // Long error texts wrap inside the tip instead of running off the screen.
    SendMessageW(tip, TTM_SETMAXTIPWIDTH, 0, scaled(w, 420));
    return tip;
}

}  // namespace

int windowDpi(const SearchWindow& w) {
    // The stored value follows the window's own DPI: taken at creation and
    // at every DPI change.
    if (w.dpi > 0) return w.dpi;
    // With neither a stored value nor a window, both arguments are 0 and effectiveDpi alone
    // decides.
    return effectiveDpi(w.window ? static_cast<int>(GetDpiForWindow(w.window)) : 0, 0);
}

int scaled(const SearchWindow& w, int dipValue) { return dip(dipValue, windowDpi(w)); }

// Builds each font from the user's message font, changing the height and, where one is given, the
// weight. Meant to be run again: replaceFont frees what it replaces, and applyFonts at the end
// gives the controls the new handles.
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
    // The category font made just above has its full height, so the remembered height must not
    // match, or fitCategoryFont would keep it unfitted.
    w.categoryFontHeight = 0;  // fitted again by the layout
    applyFonts(w);
}

// WM_SETFONT does not hand over ownership: the fonts stay with the window and must live as long as
// a control uses them.
void applyFonts(SearchWindow& w) {
    for (HWND control : {w.searchBox, w.clearButton, w.scopeLabel, w.computerButton, w.folderButton, w.resultList}) {
        setFont(control, w.mainFont);
    }
    for (HWND control : w.categoryButtons) setFont(control, w.mainFont);
    for (HWND control : w.detailButtons) setFont(control, w.mainFont);
    setFont(w.statusLabel, w.statusFont);
}

// Clears each slot as it goes, so a second call deletes nothing twice and createFonts can fill the
// slots again.
void destroyFonts(SearchWindow& w) {
    for (HFONT* font : {&w.mainFont, &w.secondaryFont, &w.buttonFont, &w.statusFont, &w.brandFont, &w.categoryFont}) {
        if (*font) DeleteObject(*font);
        *font = nullptr;
    }
}

// Needs w.window, and the fonts if the controls are to show them. The order of creation is also
// the order in which Tab visits the controls. They have no size until layoutWindow runs, and the
// calls at the end set the scroll bars and buttons to match the still empty box and list.
void createControls(SearchWindow& w) {
    const DWORD ownerButton = WS_VISIBLE | WS_TABSTOP | BS_OWNERDRAW;
    w.searchBox = makeControl(w, L"Edit", L"", WS_VISIBLE | WS_TABSTOP | ES_AUTOHSCROLL, IDC_SEARCH_BOX);
    if (w.searchBox) {
        // Limits what the user types or pastes, not text that the program sets.
        SendMessageW(w.searchBox, EM_LIMITTEXT, 260, 0);
        SetWindowSubclass(w.searchBox, searchBoxProc, 1, 0);
    }
    // Created without WS_VISIBLE: updateClearButton shows it once the box holds text.
    w.clearButton = makeControl(w, L"Button", L"\u00D7", WS_TABSTOP | BS_OWNERDRAW, IDC_CLEAR_BUTTON);
    w.scopeLabel = makeControl(w, L"Static", L"", WS_VISIBLE | SS_PATHELLIPSIS | SS_NOTIFY, IDC_SCOPE_LABEL);
    if (w.scopeLabel) SetWindowSubclass(w.scopeLabel, scopeLabelProc, 1, 0);
    w.computerButton = makeControl(w, L"Button", L"Computer", ownerButton, IDC_COMPUTER_BUTTON);
    w.folderButton = makeControl(w, L"Button", L"Search folder", ownerButton, IDC_FOLDER_BUTTON);
    for (int i = 0; i < categoryCount; ++i) {
        // The position goes into the id, so the ids from IDC_CATEGORY_FIRST on must stay free for
        // every category.
        w.categoryButtons[i] = makeControl(w, L"Button", categoryNames[i], ownerButton, IDC_CATEGORY_FIRST + i);
    }
    for (int k = 0; k < detailKindCount; ++k) {
        w.detailButtons[k] = makeControl(w, L"Button", detailNames[k], ownerButton | BS_PUSHLIKE, IDC_DETAIL_FIRST + k);
        if (w.detailButtons[k]) {
            SendMessageW(w.detailButtons[k], BM_SETCHECK, k == w.detailKind ? BST_CHECKED : BST_UNCHECKED, 0);
        }
    }
    // SS_NOTIFY lets the tooltip see the mouse over the label.
    w.statusLabel = makeControl(w, L"Static", L"Indexing files...",
                                WS_VISIBLE | SS_CENTERIMAGE | SS_NOPREFIX | SS_ENDELLIPSIS | SS_NOTIFY, IDC_STATUS_LABEL);
    w.reindexButton = makeControl(w, L"Button", L"Re-Index", ownerButton, IDC_REINDEX_BUTTON);
    // LVS_SHOWSELALWAYS keeps the selected row marked while the focus is in the search box, from
    // where the arrow keys move it. LVS_OWNERDRAWFIXED leaves the drawing of the rows to the
    // parent window.
    w.resultList = makeControl(w, WC_LISTVIEWW, nullptr,
                               WS_VISIBLE | WS_VSCROLL | WS_TABSTOP | LVS_REPORT | LVS_SINGLESEL | LVS_SHOWSELALWAYS |
                                   LVS_EDITLABELS | LVS_OWNERDRAWFIXED | LVS_NOCOLUMNHEADER,
                               IDC_RESULT_LIST);
    applyFonts(w);
    // Runs after the last button is made, as it finds them among the window's children. The search
    // box, the labels and the list are passed over; those that need a procedure get their own.
    for (HWND child = GetWindow(w.window, GW_CHILD); child; child = GetWindow(child, GW_HWNDNEXT)) {
        if (isOwnerButton(w, child)) SetWindowSubclass(child, ownerButtonProc, 1, 0);
    }
    if (w.statusLabel) w.statusTip = makeStatusTip(w);
    if (w.resultList) {
        const DWORD extended = LVS_EX_FULLROWSELECT | LVS_EX_LABELTIP | LVS_EX_DOUBLEBUFFER;
        // A mask of -1 covers every extended style, so the ones not named here are switched off.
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

// Depends on the number of rows and on the list's height, so it has to run again when either
// changes; layoutWindow calls it after moving the list.
void updateListScrollBars(SearchWindow& w) {
    if (!w.resultList) return;
    // Hidden before the client area is measured, since a horizontal bar would take its height from
    // the rows.
    ShowScrollBar(w.resultList, SB_HORZ, FALSE);
    RECT client{};
    GetClientRect(w.resultList, &client);
    // Held at 0 or above before the cast, where a negative result would become a huge count.
    const size_t items = static_cast<size_t>(std::max<LRESULT>(0, SendMessageW(w.resultList, LVM_GETITEMCOUNT, 0, 0)));
    ShowScrollBar(w.resultList, SB_VERT, listOverflows(items, scaled(w, rowHeightDip), client.bottom - client.top));
}

// Computes all rectangles for the current size and DPI, keeps them in w.layout and moves the
// controls to them. toggleCategory and fitCategoryFont read w.layout later, so it must be stored
// before either runs. The footer is laid out apart, because it depends on the measured width of
// the brand text.
void layoutWindow(SearchWindow& w) {
    if (!w.window) return;
    RECT client{};
    GetClientRect(w.window, &client);
    const int dpi = windowDpi(w);
    // Asked for the window's own DPI, since the plain system metric may belong to another
    // monitor's scale.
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
    // Comes after w.layout is stored, because the room for a label is read from there.
    fitCategoryFont(w);
    // Where DWM rounds the corners smoothly, a region would cut them jagged.
    if (!w.cornersByDwm) {
        // The system owns the region once it is set.
        HRGN region = CreateRoundRectRgn(client.left, client.top, client.right + 1, client.bottom + 1,
                                         l.cornerDiameter, l.cornerDiameter);
        // A region the system did not accept still belongs to this code and is deleted here.
        if (region && !SetWindowRgn(w.window, region, TRUE)) DeleteObject(region);
    }
    updateListScrollBars(w);
    if (w.resultList) InvalidateRect(w.resultList, nullptr, TRUE);
    updateClearButton(w);
}

// Places the status label and the Re-Index button around the brand text, whose width is measured
// in the brand font. Without a device context the width stays 0 and the footer is still laid out.
void layoutFooter(SearchWindow& w) {
    if (!w.window || !w.statusLabel || !w.reindexButton) return;
    RECT client{};
    GetClientRect(w.window, &client);
    int brandWidth = 0;
    if (HDC dc = GetDC(w.window)) {
        SIZE size{};
        // The stock font stands in when there is no brand font, so there is always something to
        // select and to put back.
        HGDIOBJ previous = SelectObject(dc, w.brandFont ? w.brandFont : GetStockObject(DEFAULT_GUI_FONT));
        if (GetTextExtentPoint32W(dc, L"Kestrion", 8, &size)) brandWidth = size.cx;
        SelectObject(dc, previous);
        ReleaseDC(w.window, dc);
    }
    const FooterLayout f =
        layoutFooterRects(client.right - client.left, client.bottom - client.top, windowDpi(w), brandWidth);
    moveTo(w.statusLabel, f.statusLabel);
    moveTo(w.reindexButton, f.reindexButton);
}

// Shows the button exactly while the box holds text. Called after creation and after each layout.
void updateClearButton(SearchWindow& w) {
    if (!w.clearButton) return;
    const bool hasText = w.searchBox && GetWindowTextLengthW(w.searchBox) > 0;
    ShowWindow(w.clearButton, hasText ? SW_SHOW : SW_HIDE);
    InvalidateRect(w.clearButton, nullptr, TRUE);
}

// Flips one toggle and leaves the others alone, so several categories can be on at once. An index
// out of range changes nothing.
void toggleCategory(SearchWindow& w, int index) {
    if (index < 0 || index >= categoryCount) return;
    w.categorySelected[index] = !w.categorySelected[index];
    // The highlight reaches into the window around the button, so that part of the window is
    // redrawn as well as the button itself.
    const Rect highlight = categoryHighlightRect(w.layout, index, windowDpi(w));
    const RECT area{highlight.left, highlight.top, highlight.right, highlight.bottom};
    if (w.window) InvalidateRect(w.window, &area, FALSE);
    if (w.categoryButtons[index]) InvalidateRect(w.categoryButtons[index], nullptr, TRUE);
    RefreshResults(w);
}

// Exactly one kind is chosen at a time. All buttons are redrawn, not just the new one, because the
// one chosen before has to lose its mark.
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

// Picks one height for all category labels, between 8 and 11 units scaled to the DPI, by having
// fitLabelHeight try heights against the widest name. The room is taken from the first label's
// rectangle, so the layout must have run.
void fitCategoryFont(SearchWindow& w) {
    if (!w.window || !w.categoryButtons[0]) return;
    const int dpi = windowDpi(w);
    // A little room on each side, so a label never touches its neighbour.
    const int available = w.layout.categoryLabels[0].width() - 2 * dip(2, dpi);
    NONCLIENTMETRICSW metrics{};
    metrics.cbSize = sizeof(metrics);
    SystemParametersInfoW(SPI_GETNONCLIENTMETRICS, sizeof(metrics), &metrics, 0);
    HDC dc = GetDC(w.window);
    if (!dc) return;
    // Width of the widest name at a given height. Each trial makes its own bold font, and takes it
    // out of the device context before deleting it, as a selected font must not be deleted.
    const auto widestAt = [&](int height) {
        int widest = 0;
        HFONT font = makeFont(metrics.lfMessageFont, height, 700);
        HGDIOBJ previous = font ? SelectObject(dc, font) : nullptr;
        for (const wchar_t* name : categoryNames) {
            SIZE size{};
            if (GetTextExtentPoint32W(dc, name, lstrlenW(name), &size)) widest = std::max(widest, static_cast<int>(size.cx));
        }
        if (previous) SelectObject(dc, previous);
        if (font) DeleteObject(font);
        return widest;
    };
    const int height = fitLabelHeight(dip(11, dpi), dip(8, dpi), available, widestAt);
    ReleaseDC(w.window, dc);
    // Spares a new font and a repaint when a layout does not change the fitted height.
    if (height == w.categoryFontHeight && w.categoryFont) return;
    if (HFONT font = makeFont(metrics.lfMessageFont, height, 700)) {
        replaceFont(w.categoryFont, font);
        // Recorded only when the font was created, so after a failure the next layout tries again.
        w.categoryFontHeight = height;
    }
    for (HWND label : w.categoryButtons) {
        // This font is not sent with WM_SETFONT, so the labels are asked to repaint instead.
        if (label) InvalidateRect(label, nullptr, TRUE);
    }
}

// Serves all owner-drawn buttons. They share w.hotButton, so at most one is drawn as hot, and each
// change redraws the buttons it concerns.
LRESULT CALLBACK ownerButtonProc(HWND button, UINT message, WPARAM wParam, LPARAM lParam, UINT_PTR, DWORD_PTR) {
    SearchWindow& w = searchWindow();
    switch (message) {
        case WM_MOUSEMOVE:
            // Owner-drawn buttons get no hot state of their own: track the mouse.
            if (w.hotButton != button) {
                // The button left behind is redrawn here, as its own WM_MOUSELEAVE may come only
                // after hotButton has moved on.
                if (w.hotButton) InvalidateRect(w.hotButton, nullptr, FALSE);
                w.hotButton = button;
                TRACKMOUSEEVENT track{sizeof(track), TME_LEAVE, button, 0};
                // A request for WM_MOUSELEAVE holds for one leaving only, so it is made again each
                // time the mouse enters a button.
                TrackMouseEvent(&track);
                InvalidateRect(button, nullptr, FALSE);
            }
            break;
        case WM_MOUSELEAVE:
            // A late message from a button that is no longer hot must not clear the new one.
            if (w.hotButton == button) {
                w.hotButton = nullptr;
                InvalidateRect(button, nullptr, FALSE);
            }
            break;
        case WM_LBUTTONUP: {
            // A click leaves the keyboard with the search box: the next typed
            // letter goes there, and Space does not click the button again.
            const LRESULT result = DefSubclassProc(button, message, wParam, lParam);
            // The default handling has already sent the click by now. If its handler moved the
            // focus elsewhere, for example to a dialog, the focus is left there.
            if (w.searchBox && GetFocus() == button) SetFocus(w.searchBox);
            return result;
        }
        case WM_NCDESTROY:
            // The handle dies with the button and must not stay behind as the hot one.
            if (w.hotButton == button) w.hotButton = nullptr;
            // Must name the same procedure and id, 1, that createControls passed to
            // SetWindowSubclass.
            RemoveWindowSubclass(button, ownerButtonProc, 1);
            break;
        default:
            break;
    }
    return DefSubclassProc(button, message, wParam, lParam);
}
