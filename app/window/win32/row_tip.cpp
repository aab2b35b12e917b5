/*
 * Keeps one tracking tooltip, reused between shows and placed by coordinates instead of following
 * the mouse. A show creates the window if needed, then sets text, position and visibility in turn.
 * A hide only deactivates it.
 */
#include "app/window/win32/row_tip.h"

#include <commctrl.h>

#include "app/main/win32/wide_text.h"

namespace {

struct RowTip {
    HWND window = nullptr;
    HWND list = nullptr;
    std::u16string text;
};

RowTip& tip() {
    static RowTip* held = new RowTip();
    return *held;
}

// The window and id pair names the tool, so each message must carry the same pair that was added.
// The text pointer is borrowed: use the result before the text changes.
TTTOOLINFOW toolOf(const RowTip& t) {
    TTTOOLINFOW tool{};
    tool.cbSize = sizeof(tool);
    tool.uFlags = TTF_TRACK | TTF_ABSOLUTE;
    tool.hwnd = t.list;
    tool.uId = 1;
    tool.lpszText = const_cast<wchar_t*>(wide(t.text));
    return tool;
}

bool ensureTip(HWND list) {
    RowTip& t = tip();
    // The list's root window owns the tip and takes it along when destroyed, so a stored handle
    // may be stale.
    if (t.window && IsWindow(t.window) && t.list == list) return true;
    if (t.window && IsWindow(t.window)) DestroyWindow(t.window);
    t.list = list;
    t.window = CreateWindowExW(WS_EX_TOPMOST, TOOLTIPS_CLASSW, nullptr, WS_POPUP | TTS_NOPREFIX | TTS_ALWAYSTIP,
                               CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, GetAncestor(list, GA_ROOT),
                               nullptr, nullptr, nullptr);
    if (!t.window) return false;
    TTTOOLINFOW tool = toolOf(t);
    SendMessageW(t.window, TTM_ADDTOOLW, 0, reinterpret_cast<LPARAM>(&tool));
    // A width makes the tip honour the line break between name and path.
    SendMessageW(t.window, TTM_SETMAXTIPWIDTH, 0, 800);
    return true;
}

}  // namespace

void showRowTip(HWND list, const RECT& rowScreen, const std::u16string& text) {
    if (!ensureTip(list)) return;
    RowTip& t = tip();
    t.text = text;
    TTTOOLINFOW tool = toolOf(t);
    SendMessageW(t.window, TTM_UPDATETIPTEXTW, 0, reinterpret_cast<LPARAM>(&tool));
    // With TTF_ABSOLUTE, left 100 and bottom 240 put the tip's corner at exactly that screen
    // point.
    SendMessageW(t.window, TTM_TRACKPOSITION, 0, MAKELPARAM(rowScreen.left, rowScreen.bottom));
    SendMessageW(t.window, TTM_TRACKACTIVATE, TRUE, reinterpret_cast<LPARAM>(&tool));
}

void hideRowTip() {
    RowTip& t = tip();
    if (!t.window || !IsWindow(t.window)) return;
    TTTOOLINFOW tool = toolOf(t);
    SendMessageW(t.window, TTM_TRACKACTIVATE, FALSE, reinterpret_cast<LPARAM>(&tool));
}

HWND rowTipWindow() { return tip().window; }
