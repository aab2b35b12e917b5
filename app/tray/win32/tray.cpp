// The tray icon, its menu, and showing and hiding the popup beside it.
#include <windows.h>
#include <shellapi.h>

#include "app/history/win32/history_store.h"
#include "app/main/resource_ids.h"
#include "app/main/win32/app_state.h"
#include "app/main/win32/donation.h"
#include "app/main/win32/wide_text.h"
#include "app/window/win32/row_tip.h"
#include "app/window/win32/search_window.h"

namespace {

// The shell finds the icon by window and this id together, so addTrayIcon and anchorRect must use
// the same one.
constexpr UINT trayIconId = 1;

Rect fromRECT(const RECT& r) { return Rect{r.left, r.top, r.right, r.bottom}; }

// The primary monitor's work area, used when the shell or the monitor query gives nothing better;
// a failed call leaves an empty rectangle.
Rect workAreaRect() {
    RECT area{};
    SystemParametersInfoW(SPI_GETWORKAREA, 0, &area, 0);
    return fromRECT(area);
}

// An empty rectangle also counts as failure, and taskbar has been overwritten by then, so callers
// must replace it when this returns false.
bool taskbarRect(Rect& taskbar) {
    APPBARDATA data{};
    data.cbSize = sizeof(data);
    if (!SHAppBarMessage(ABM_GETTASKBARPOS, &data)) return false;
    taskbar = fromRECT(data.rc);
    return !taskbar.empty();
}

void showTrayMenu(SearchWindow& w) {
    HMENU menu = CreatePopupMenu();
    if (!menu) return;
    AppendMenuW(menu, MF_STRING | (appState().startWithWindows ? MF_CHECKED : 0), IDM_START_WITH_WINDOWS,
                L"Start with Windows");
    // No address configured: nothing to open.
    const bool haveDonation = donationAddress[0] != L'\0';
    AppendMenuW(menu, MF_STRING | (haveDonation ? 0 : MF_GRAYED), IDM_DONATE, L"Donate");
    AppendMenuW(menu, MF_STRING, IDM_EXCLUSIONS, L"Exclusions...");
    AppendMenuW(menu, MF_STRING, IDM_ABOUT, L"About");
    AppendMenuW(menu, MF_SEPARATOR, 0, nullptr);
    AppendMenuW(menu, MF_STRING, IDM_EXIT, L"Exit");
    POINT cursor{};
    GetCursorPos(&cursor);
    // Without the foreground, the menu would stay open when the user clicks elsewhere.
    SetForegroundWindow(w.window);
    // Returns once the menu has closed, so it can be destroyed next; the chosen command reaches
    // w.window as WM_COMMAND.
    TrackPopupMenu(menu, TPM_RIGHTBUTTON | TPM_BOTTOMALIGN, cursor.x, cursor.y, 0, w.window, nullptr);
    DestroyMenu(menu);
}

}  // namespace

// Can run again after a failed add: the icon data is rebuilt from zero on each call, while a
// loaded image is reused.
void addTrayIcon(SearchWindow& w) {
    NOTIFYICONDATAW& icon = w.trayIcon;
    icon = NOTIFYICONDATAW{};
    icon.cbSize = sizeof(NOTIFYICONDATAW);
    icon.hWnd = w.window;
    icon.uID = trayIconId;
    icon.uFlags = NIF_MESSAGE | NIF_ICON | NIF_TIP;
    icon.uCallbackMessage = WM_TRAY_CALLBACK;
    // The small image drawn for this DPI, not the large one scaled down.
    if (!w.trayIconImage) {
        // Loaded without LR_SHARED, so the image is ours to free; removeTrayIcon does that.
        const UINT dpi = static_cast<UINT>(windowDpi(w));
        w.trayIconImage = static_cast<HICON>(
            LoadImageW(reinterpret_cast<HINSTANCE>(GetWindowLongPtrW(w.window, GWLP_HINSTANCE)),
                       MAKEINTRESOURCEW(IDI_SMALL_ICON), IMAGE_ICON, GetSystemMetricsForDpi(SM_CXSMICON, dpi),
                       GetSystemMetricsForDpi(SM_CYSMICON, dpi), LR_DEFAULTCOLOR));
    }
    icon.hIcon = w.trayIconImage;
    lstrcpynW(icon.szTip, L"Kestrion", ARRAYSIZE(icon.szTip));
    // Started at logon, the shell's notification area may not exist yet; the
    // index poll tries again until it does.
    w.trayIconAdded = Shell_NotifyIconW(NIM_ADD, &icon) != FALSE;
    // Version 4: the event arrives in the low word of lParam.
    icon.uVersion = NOTIFYICON_VERSION_4;
    // The shell must know the icon before its version can be set, and a newly added icon needs
    // this again, or events come in the older format.
    if (w.trayIconAdded) Shell_NotifyIconW(NIM_SETVERSION, &icon);
}

void retryTrayIcon(SearchWindow& w) {
    if (!w.trayIconAdded && w.window) addTrayIcon(w);
}

// Clears all it releases, so a second call does nothing; the icon leaves the shell before its
// image is destroyed.
void removeTrayIcon(SearchWindow& w) {
    if (w.trayIcon.cbSize != 0 && w.trayIconAdded) Shell_NotifyIconW(NIM_DELETE, &w.trayIcon);
    w.trayIcon = NOTIFYICONDATAW{};
    w.trayIconAdded = false;
    if (w.trayIconImage) DestroyIcon(w.trayIconImage);
    w.trayIconImage = nullptr;
}

// Under version 4 the high word of lParam holds the icon id, hence LOWORD. One left click can
// arrive as both WM_LBUTTONUP and NIN_SELECT; decideToggle refuses the second when it comes within
// toggleRepeatMs.
LRESULT onTrayEvent(SearchWindow& w, LPARAM lParam) {
    switch (LOWORD(lParam)) {
        case WM_CONTEXTMENU:
        case WM_RBUTTONUP:
            showTrayMenu(w);
            break;
        case WM_LBUTTONUP:
        case NIN_SELECT:
        case NIN_KEYSELECT:
            togglePopup(w);
            break;
        default:
            break;
    }
    return 0;
}

// True only when the popup was shown or hidden; Keep gives false although it takes the focus back.
bool togglePopup(SearchWindow& w) {
    switch (decideToggle(w.clicks, GetTickCount(), w.window && IsWindowVisible(w.window), GetDoubleClickTime())) {
        case ToggleAction::Refuse:
            return false;
        case ToggleAction::Keep:
            regainFocus(w);
            return false;
        case ToggleAction::Hide:
            hidePopup(w);
            return true;
        case ToggleAction::Show:
            showPopup(w);
            return true;
    }
    return false;
}

// The search is remembered before the window is hidden, because the visibility test also keeps a
// second call from storing it again. The sleep timer then counts from this hide until showPopup
// stops it.
void hidePopup(SearchWindow& w) {
    if (!w.window) return;
    // What was searched when the popup goes (after Open and Reveal too) is
    // what the history keeps; the keystrokes before it are not.
    if (IsWindowVisible(w.window)) rememberSearch(windowText(w.searchBox));
    hideRowTip();
    ShowWindow(w.window, SW_HIDE);
    KillTimer(w.window, TIMER_SLEEP);
    SetTimer(w.window, TIMER_SLEEP, sleepAfterMs, nullptr);
}

void onDeactivate(SearchWindow& w, HWND activated) {
    // A focus loss that arrives once the window is hidden never reaches the decision, so it leaves
    // no tick that would refuse the next click.
    if (!w.window || !IsWindowVisible(w.window)) return;
    // Where the keyboard was, for when the popup is active again.
    HWND focus = GetFocus();
    if (focus && IsChild(w.window, focus)) w.focusBeforeDeactivate = focus;
    // A question, error box, About or folder picker that the popup owns.
    const bool toOwnWindow = activated && activated != w.window && GetAncestor(activated, GA_ROOTOWNER) == w.window;
    POINT cursor{};
    // When the shell gives no icon rectangle, anchorRect is the whole taskbar, and the cursor
    // anywhere on it counts as on the anchor.
    const bool onAnchor = GetCursorPos(&cursor) && anchorRect(w).contains(cursor.x, cursor.y);
    if (decideDeactivationHide(w.clicks, GetTickCount(), GetTickCount64(), onAnchor, toOwnWindow, GetDoubleClickTime())) {
        hidePopup(w);
    }
}

// The remembered control may have been destroyed or hidden meanwhile; the search box then takes
// the focus.
void onActivate(SearchWindow& w) {
    if (!w.window || !IsWindowVisible(w.window)) return;
    HWND focus = w.focusBeforeDeactivate;
    if (!focus || !IsWindow(focus) || !IsChild(w.window, focus) || !IsWindowVisible(focus)) focus = w.searchBox;
    if (focus) SetFocus(focus);
}

void regainFocus(SearchWindow& w) {
    if (!w.window || !IsWindowVisible(w.window)) return;
    SetForegroundWindow(w.window);
    // Windows may refuse the foreground request, so the focus moves only if the popup really
    // became active.
    if (GetActiveWindow() == w.window) onActivate(w);
}

void keepPopupOpen(SearchWindow& w) { keepOpen(w.clicks, GetTickCount64()); }

Rect anchorRect(const SearchWindow& w) {
    NOTIFYICONIDENTIFIER identifier{};
    identifier.cbSize = sizeof(identifier);
    identifier.hWnd = w.window;
    identifier.uID = trayIconId;
    RECT iconRect{};
    if (SUCCEEDED(Shell_NotifyIconGetRect(&identifier, &iconRect))) {
        const Rect icon = fromRECT(iconRect);
        if (!icon.empty()) return icon;
    }
    Rect taskbar;
    if (taskbarRect(taskbar)) return taskbar;
    return workAreaRect();
}

// Also called without decideToggle, by the first-run welcome and a second launch, so it clears the
// old click state itself. Such a show leaves lastShowTick as it was and starts no double-click
// period.
void showPopup(SearchWindow& w) {
    if (!w.window) return;
    KillTimer(w.window, TIMER_SLEEP);
    applyEditedExclusions(w);
    wakeIndex(w);
    const int margin = scaled(w, popupMarginDip);
    resetForShow(w.clicks);
    // Forgotten before the window is activated below, so that onActivate picks the search box and
    // not a control from the last time.
    w.focusBeforeDeactivate = nullptr;

    Rect taskbar;
    if (!taskbarRect(taskbar)) taskbar = workAreaRect();
    const Rect anchor = anchorRect(w);
    const POINT centre{(anchor.left + anchor.right) / 2, (anchor.top + anchor.bottom) / 2};
    Rect work;
    MONITORINFO monitor{};
    monitor.cbSize = sizeof(monitor);
    // The anchor's centre picks the monitor, so the popup opens where the tray icon is, even if
    // that is not the primary one.
    HMONITOR nearest = MonitorFromPoint(centre, MONITOR_DEFAULTTONEAREST);
    if (nearest && GetMonitorInfoW(nearest, &monitor)) work = fromRECT(monitor.rcWork);
    else work = workAreaRect();

    // Size comes before place: placePopup can keep both margins only for a popup that already
    // fits.
    const PopupSize size = popupSize(work, windowDpi(w));
    const Point at = placePopup(taskbar, anchor, work, size.width, size.height, margin);
    SetWindowPos(w.window, HWND_TOPMOST, at.x, at.y, size.width, size.height, SWP_SHOWWINDOW);
    ShowWindow(w.window, SW_SHOWNORMAL);
    SetForegroundWindow(w.window);
    if (w.searchBox) {
        SetFocus(w.searchBox);
        // Selects the whole text, so typing replaces the previous search.
        SendMessageW(w.searchBox, EM_SETSEL, 0, -1);
    }
}
