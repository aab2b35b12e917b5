// The window procedure: the hub that routes every message of the search
// window to its handler.
#include <windows.h>
#include <dwmapi.h>
#include <shellapi.h>

#include "app/hotkey/win32/global_hotkey.h"
#include "app/main/resource_ids.h"
#include "app/main/win32/app_state.h"
#include "app/main/win32/donation.h"
#include "app/main/win32/settings.h"
#include "app/main/win32/wide_text.h"
#include "app/tray/win32/tray_balloon.h"
#include "app/window/win32/icon_calls.h"
#include "app/window/win32/search_window.h"
#include "include/kestrion.h"

namespace {

// Newer than some headers: the corner preference of Windows 11.
constexpr DWORD cornerPreferenceAttribute = 33;  // DWMWA_WINDOW_CORNER_PREFERENCE
constexpr DWORD roundCorners = 2;                // DWMWCP_ROUND
constexpr DWORD firstRoundingBuild = 22000;      // Windows 11

DWORD windowsBuild() {
    using GetVersion = LONG(WINAPI*)(OSVERSIONINFOW*);
    const auto get = reinterpret_cast<GetVersion>(
        reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"ntdll.dll"), "RtlGetVersion")));
    OSVERSIONINFOW version{};
    version.dwOSVersionInfoSize = sizeof(version);
    return get && get(&version) == 0 ? version.dwBuildNumber : 0;
}

// Smooth corners where DWM draws them (Windows 11); elsewhere the layout's
// region cuts them. Older systems refuse the attribute.
void requestRoundedCorners(SearchWindow& w) {
    const HRESULT result = DwmSetWindowAttribute(w.window, cornerPreferenceAttribute, &roundCorners,
                                                 sizeof(roundCorners));
    w.cornerPreferenceRequested = true;
    w.cornersByDwm = SUCCEEDED(result) && windowsBuild() >= firstRoundingBuild;
}

bool isButton(HWND control) {
    wchar_t name[16] = {};
    return control && GetClassNameW(control, name, 16) && lstrcmpiW(name, L"Button") == 0;
}

void onCreate(SearchWindow& w, HWND window) {
    w.window = window;
    w.dpi = effectiveDpi(static_cast<int>(GetDpiForWindow(window)), w.dpi);
    createFonts(w);
    loadIconSet();
    createControls(w);
    LVCOLUMNW column{};
    column.mask = LVCF_WIDTH | LVCF_TEXT | LVCF_SUBITEM;
    column.cx = 470;
    column.pszText = const_cast<wchar_t*>(L"Name");
    SendMessageW(w.resultList, LVM_INSERTCOLUMNW, 0, reinterpret_cast<LPARAM>(&column));
    SendMessageW(w.resultList, LVM_SETCOLUMNWIDTH, 0, MAKELPARAM(470, 0));
    requestRoundedCorners(w);
    layoutWindow(w);
    refreshScopeLabel(w);
    applyCommandLineOptions(w);
    addTrayIcon(w);
    // A clash is told from the tray icon; without one it is told next time.
    const HotkeyStart hotkey = startGlobalHotkey(window);
    if (!hotkey.report.empty() && w.trayIconAdded && showTrayBalloon(w.trayIcon, hotkey.report)) {
        markHotkeyClashReported();
    }
    SetTimer(window, TIMER_INDEX_POLL, indexPollMs, nullptr);
    loadIndex(w);
    // The window starts hidden, so the sleep rule applies from the start.
    SetTimer(window, TIMER_SLEEP, sleepAfterMs, nullptr);
}

void onDestroy(SearchWindow& w, HWND window) {
    for (UINT_PTR timer : {TIMER_INDEX_POLL, TIMER_FOCUS_LIST, TIMER_SEARCH_PAUSE, TIMER_SLEEP, TIMER_STATUS_NOTICE}) {
        KillTimer(window, timer);
    }
    zent_cancel_search();
    stopGlobalHotkey(window);
    destroyPathPopup(w);
    // Workers check the handle before they post.
    w.window = nullptr;
    // A details worker still running cannot hand its batch to this window:
    // a later window asks again.
    w.detailsBusy.store(false);
    w.detailsPending.store(false);
    removeTrayIcon(w);
    destroyFonts(w);
    freeIconSet(iconSlots());
    // Unloading writes what live updates changed since the last save, so the
    // next start begins from the state the user last saw.
    zent_unload_index();
    PostQuitMessage(0);
}

void openDonationPage() {
    if (donationAddress[0] != L'\0') ShellExecuteW(nullptr, L"open", donationAddress, nullptr, nullptr, SW_SHOWNORMAL);
}

void onCommand(SearchWindow& w, HWND window, int id, int code) {
    switch (id) {
        case IDCANCEL:
            // Escape that no open edit or menu took.
            hidePopup(w);
            return;
        case IDOK:
            // Enter on a focused button presses it, as in a dialog.
            if (HWND focus = GetFocus(); isButton(focus) && IsChild(window, focus)) {
                SendMessageW(focus, BM_CLICK, 0, 0);
            }
            return;
        case IDM_ABOUT:
            showAboutBox(w);
            return;
        case IDM_EXIT:
            DestroyWindow(window);
            return;
        case IDC_SEARCH_BOX:
            if (code == EN_CHANGE) {
                updateClearButton(w);
                // The empty list shows the recent queries only while the box is empty.
                InvalidateRect(w.resultList, nullptr, TRUE);
                SetTimer(window, TIMER_SEARCH_PAUSE, searchPauseMs, nullptr);
            }
            return;
        case IDC_COMPUTER_BUTTON:
            chooseWholeComputer(w);
            return;
        case IDC_FOLDER_BUTTON:
            chooseFolder(w);
            return;
        case IDC_CLEAR_BUTTON:
            SetWindowTextW(w.searchBox, L"");
            SetFocus(w.searchBox);
            updateClearButton(w);
            RefreshResults(w);
            return;
        case IDC_REINDEX_BUTTON:
            if (code == BN_CLICKED && !w.engineIndexing) rebuildIndex(w);
            return;
        case IDM_OPEN:
            openItem(w);
            return;
        case IDM_REVEAL:
            revealItem(w);
            return;
        case IDM_COPY_PATH:
            copyItemPath(w);
            return;
        case IDM_RENAME:
            startRename(w);
            return;
        case IDM_DELETE:
            deleteItem(w);
            return;
        case IDM_DONATE:
            openDonationPage();
            return;
        case IDM_EXCLUSIONS:
            openExclusionsFile(w);
            return;
        case IDM_START_WITH_WINDOWS:
            toggleStartWithWindows(window);
            return;
        default:
            break;
    }
    if (id >= IDC_CATEGORY_FIRST && id < IDC_CATEGORY_FIRST + categoryCount) {
        const int index = id - IDC_CATEGORY_FIRST;
        if (code == BN_CLICKED) {
            toggleCategory(w, index);
        } else {
            InvalidateRect(w.categoryButtons[index], nullptr, TRUE);
            RefreshResults(w);
        }
    } else if (id >= IDC_DETAIL_FIRST && id < IDC_DETAIL_FIRST + detailKindCount) {
        selectDetailKind(w, id - IDC_DETAIL_FIRST);
    }
}

void onTimer(SearchWindow& w, HWND window, UINT_PTR timer) {
    switch (timer) {
        case TIMER_INDEX_POLL:
            retryTrayIcon(w);
            pollIndex(w);
            break;
        case TIMER_FOCUS_LIST:
            KillTimer(window, TIMER_FOCUS_LIST);
            // Not while the name is being edited: the edit would end unsaved.
            if (!SendMessageW(w.resultList, LVM_GETEDITCONTROL, 0, 0)) SetFocus(w.resultList);
            break;
        case TIMER_SEARCH_PAUSE:
            RefreshResults(w);
            break;
        case TIMER_SLEEP:
            sleepIndex(w);
            break;
        case TIMER_STATUS_NOTICE:
            KillTimer(window, TIMER_STATUS_NOTICE);
            w.statusNotice.clear();
            updateStatus(w, w.rows.size());
            break;
        default:
            break;
    }
}

void onLeftButtonDown(SearchWindow& w, int x, int y) {
    for (int i = 0; i < categoryCount; ++i) {
        if (w.layout.categoryIcons[i].contains(x, y)) {
            toggleCategory(w, i);
            return;
        }
    }
}

// The hotkey opens the popup ready to type over the last query; pressed
// again while the popup is in front, it hides it as the tray icon does.
void onGlobalHotkey(SearchWindow& w, HWND window) {
    if (IsWindowVisible(window) && GetForegroundWindow() == window) hidePopup(w);
    else showPopup(w);
}

void onDpiChanged(SearchWindow& w, HWND window, WPARAM wParam, LPARAM lParam) {
    w.dpi = HIWORD(wParam);
    createFonts(w);
    if (const RECT* suggested = reinterpret_cast<const RECT*>(lParam)) {
        // The suggested size is the full popup at the new DPI, which may not
        // fit the monitor it moves to.
        Rect target{suggested->left, suggested->top, suggested->right, suggested->bottom};
        MONITORINFO monitor{};
        monitor.cbSize = sizeof(monitor);
        HMONITOR nearest = MonitorFromRect(suggested, MONITOR_DEFAULTTONEAREST);
        if (nearest && GetMonitorInfoW(nearest, &monitor)) {
            const RECT& work = monitor.rcWork;
            target = fitPopupRect(target, Rect{work.left, work.top, work.right, work.bottom}, w.dpi);
        }
        SetWindowPos(window, nullptr, target.left, target.top, target.width(), target.height(),
                     SWP_NOZORDER | SWP_NOACTIVATE);
    }
    layoutWindow(w);
    InvalidateRect(window, nullptr, TRUE);
}

}  // namespace

SearchWindow& searchWindow() {
    static SearchWindow* state = new SearchWindow();
    return *state;
}

LRESULT CALLBACK searchWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    SearchWindow& w = searchWindow();
    // A restarted shell has forgotten the icon.
    static const UINT taskbarCreated = RegisterWindowMessageW(L"TaskbarCreated");
    if (message == taskbarCreated && taskbarCreated != 0) {
        if (w.trayIcon.cbSize != 0) Shell_NotifyIconW(NIM_DELETE, &w.trayIcon);
        w.trayIconAdded = false;
        retryTrayIcon(w);
        return 0;
    }
    switch (message) {
        case WM_CREATE:
            onCreate(w, window);
            return 0;
        case WM_DESTROY:
            onDestroy(w, window);
            return 0;
        case WM_ENDSESSION:
            // The session ends without destroying the window: save as an exit would.
            if (wParam) zent_unload_index();
            return 0;
        case WM_SIZE:
            if (wParam == SIZE_MINIMIZED) hidePopup(w);
            else layoutWindow(w);
            return 0;
        case WM_ACTIVATE:
            if (LOWORD(wParam) == WA_INACTIVE) onDeactivate(w, reinterpret_cast<HWND>(lParam));
            else if (!HIWORD(wParam)) onActivate(w);
            return 0;
        case WM_PAINT:
            paintWindow(w);
            return 0;
        case WM_CLOSE:
            hidePopup(w);
            return 0;
        case WM_ERASEBKGND:
            return 1;
        case WM_DRAWITEM: {
            const auto* item = reinterpret_cast<const DRAWITEMSTRUCT*>(lParam);
            if (item->CtlID == IDC_RESULT_LIST) {
                drawRow(w, *item);
                return 1;
            }
            return drawOwnerItem(w, *item) ? 1 : 0;
        }
        case WM_MEASUREITEM: {
            auto* item = reinterpret_cast<MEASUREITEMSTRUCT*>(lParam);
            if (item->CtlID != IDC_RESULT_LIST) return 0;
            item->itemHeight = static_cast<UINT>(scaled(w, rowHeightDip));
            return 1;
        }
        case WM_NOTIFY: {
            auto* header = reinterpret_cast<NMHDR*>(lParam);
            if (header->idFrom == IDC_RESULT_LIST) return onListNotify(w, header, wParam, lParam);
            break;
        }
        case WM_COMMAND:
            onCommand(w, window, LOWORD(wParam), HIWORD(wParam));
            return 0;
        case WM_TIMER:
            onTimer(w, window, wParam);
            return 0;
        case WM_CTLCOLOREDIT:
        case WM_CTLCOLORSTATIC:
            return controlColor(w, message, reinterpret_cast<HDC>(wParam), reinterpret_cast<HWND>(lParam));
        case WM_LBUTTONDOWN:
            onLeftButtonDown(w, static_cast<short>(LOWORD(lParam)), static_cast<short>(HIWORD(lParam)));
            return 0;
        case WM_DPICHANGED:
            onDpiChanged(w, window, wParam, lParam);
            return 0;
        case WM_TRAY_CALLBACK:
            return onTrayEvent(w, lParam);
        case WM_HOTKEY:
            if (wParam == globalHotkeyId) onGlobalHotkey(w, window);
            return 0;
        case WM_INDEX_STATE:
            onIndexState(w);
            return 0;
        case WM_SEARCH_RESULTS:
            onSearchResults(w, lParam);
            return 0;
        case WM_FILE_DETAILS:
            applyDetails(w, lParam);
            return 0;
        case WM_INDEX_LOADED:
            onIndexLoaded(w, wParam != 0, static_cast<uint64_t>(lParam));
            return 0;
        default:
            break;
    }
    return DefWindowProcW(window, message, wParam, lParam);
}

bool registerSearchWindowClass(HINSTANCE instance, const wchar_t* className) {
    WNDCLASSEXW windowClass{};
    windowClass.cbSize = sizeof(windowClass);
    // The system's shadow sets the borderless popup off a light background.
    windowClass.style = CS_HREDRAW | CS_VREDRAW | CS_DROPSHADOW;
    windowClass.lpfnWndProc = searchWindowProc;
    windowClass.hInstance = instance;
    windowClass.hIcon = LoadIconW(instance, MAKEINTRESOURCEW(IDI_APPLICATION_ICON));
    windowClass.hIconSm = LoadIconW(instance, MAKEINTRESOURCEW(IDI_SMALL_ICON));
    windowClass.hCursor = LoadCursorW(nullptr, IDC_ARROW);
    windowClass.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_WINDOW + 1);
    windowClass.lpszClassName = className;
    return RegisterClassExW(&windowClass) != 0 || GetLastError() == ERROR_CLASS_ALREADY_EXISTS;
}

HWND createSearchWindow(HINSTANCE instance, const wchar_t* className, const wchar_t* title, int dpi) {
    SearchWindow& w = searchWindow();
    w.dpi = dpi;
    // Clipping the children keeps the window's painting off the controls.
    return CreateWindowExW(WS_EX_TOOLWINDOW, className, title, WS_POPUP | WS_CLIPCHILDREN, CW_USEDEFAULT, 0,
                           mulDiv(windowWidthDip, dpi, 96), mulDiv(windowHeightDip, dpi, 96), nullptr, nullptr,
                           instance, nullptr);
}

void applyCommandLineOptions(SearchWindow& w) {
    CommandLineOptions& options = appState().options;
    if (!options.pending) return;
    if (!options.scopeFolder.empty()) {
        w.scopeFolder = options.scopeFolder;
        refreshScopeLabel(w);
        startIndexing(w, false);
    }
    if (!options.query.empty() && w.searchBox) SetWindowTextW(w.searchBox, wide(options.query));
    options.query.clear();
    options.scopeFolder.clear();
    options.pending = false;
}
