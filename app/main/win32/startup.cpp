// Start-up: platform libraries, command line, settings, the single-instance
// gate, elevation consent, the hidden window and the message loop.
#include <windows.h>
#include <commctrl.h>
#include <ole2.h>

#include <algorithm>
using std::max;
using std::min;
#include <gdiplus.h>

#include "app/hotkey/win32/global_hotkey.h"
#include "app/main/first_run.h"
#include "app/main/resource_ids.h"
#include "app/main/win32/app_state.h"
#include "app/main/win32/close_request.h"
#include "app/main/win32/settings.h"
#include "app/main/win32/show_request.h"
#include "app/main/win32/wide_text.h"
#include "app/window/win32/search_window.h"

namespace {

constexpr DWORD mutexWaitMs = 3000;
constexpr DWORD mutexRetryMs = 100;
constexpr UINT firstRunHintMs = 15000;

// The single-instance mutex, or null when another instance holds it. A
// relaunched elevated copy gives the copy that started it a moment to let go.
HANDLE acquireInstanceMutex() {
    const bool mayWait = waitsForMutex(isElevated(), readSettingDword(L"ElevationConsent"));
    const ULONGLONG deadline = GetTickCount64() + mutexWaitMs;
    for (;;) {
        HANDLE mutex = CreateMutexW(nullptr, TRUE, instanceMutexName);
        if (!mutex) return nullptr;
        if (GetLastError() != ERROR_ALREADY_EXISTS) return mutex;
        CloseHandle(mutex);
        if (!mayWait || GetTickCount64() >= deadline) return nullptr;
        Sleep(mutexRetryMs);
    }
}

void shutDownGdiplus(AppState& app) {
    if (app.gdiplusToken != 0) {
        Gdiplus::GdiplusShutdown(app.gdiplusToken);
        app.gdiplusToken = 0;
    }
}

}  // namespace

int runApplication(HINSTANCE instance) {
    AppState& app = appState();
    app.instance = instance;
    // Before anything that writes settings or the Run entry: an uninstall runs this.
    if (hasCloseSwitch(GetCommandLineW())) {
        LoadStringW(instance, IDS_WINDOW_CLASS, app.windowClass, 100);
        return closeRunningInstances(app.windowClass, instanceMutexName);
    }
    OleInitialize(nullptr);

    Gdiplus::GdiplusStartupInput gdiplusInput;
    gdiplusInput.GdiplusVersion = 1;
    gdiplusInput.DebugEventCallback = nullptr;
    gdiplusInput.SuppressBackgroundThread = FALSE;
    gdiplusInput.SuppressExternalCodecs = FALSE;
    if (Gdiplus::GdiplusStartup(&app.gdiplusToken, &gdiplusInput, nullptr) != Gdiplus::Ok) app.gdiplusToken = 0;

    INITCOMMONCONTROLSEX controls{sizeof(controls), ICC_STANDARD_CLASSES | ICC_WIN95_CLASSES};
    InitCommonControlsEx(&controls);

    app.options = readCommandLineOptions(fromWide(GetCommandLineW()));
    syncStartWithWindows();

    app.mutex = acquireInstanceMutex();
    if (!app.mutex) {
        // Another instance runs: it shows its popup, and this copy ends.
        LoadStringW(instance, IDS_WINDOW_CLASS, app.windowClass, 100);
        requestRunningInstanceShow(app.windowClass);
        shutDownGdiplus(app);
        OleUninitialize();
        return 0;
    }

    int exitCode = 0;
    // Declined or failed elevation still gets the window: the engine then walks
    // the folders, and the index poll may ask again.
    if (continuesToWindow(ensureElevation(nullptr))) {
        LoadStringW(instance, IDS_APP_TITLE, app.title, 100);
        LoadStringW(instance, IDS_WINDOW_CLASS, app.windowClass, 100);
        const UINT systemDpi = GetDpiForSystem();
        app.systemDpi = systemDpi == 0 ? 96 : static_cast<int>(systemDpi);
        if (registerSearchWindowClass(instance, app.windowClass)) {
            HWND window = createSearchWindow(instance, app.windowClass, app.title, app.systemDpi);
            if (window) exitCode = runMessageLoop(instance, window);
        }
    }

    shutDownGdiplus(app);
    CloseHandle(app.mutex);
    app.mutex = nullptr;
    OleUninitialize();
    return exitCode;
}

bool translateWindowAccelerator(HWND window, HACCEL accelerators, MSG& message) {
    if (!accelerators) return false;
    // Commands go to the search window even while one of its controls has the
    // focus; sent to the edit box, they would do nothing.
    HWND target = message.hwnd && GetAncestor(message.hwnd, GA_ROOT) == window ? window : message.hwnd;
    return TranslateAcceleratorW(target, accelerators, &message) != 0;
}

bool preTranslateWindowMessage(HWND window, HACCEL accelerators, MSG& message) {
    if (translateWindowAccelerator(window, accelerators, message)) return true;
    // Tab through the controls, Escape to hide, and the keyboard focus cues.
    return window && IsWindow(window) && IsDialogMessageW(window, &message);
}

namespace {

// The first start shows the popup once beside the tray, saying where
// Kestrion lives; "Welcomed" under the settings key remembers it.
void welcomeOnFirstRun(HWND window) {
    if (readSettingDword(L"Welcomed").value_or(0) != 0) return;
    writeSettingDword(L"Welcomed", 1);
    SearchWindow& w = searchWindow();
    showPopup(w);
    const std::optional<HotkeyChord> hotkey = activeHotkey();
    w.statusNotice = firstRunHint(hotkey ? hotkeyText(*hotkey) : std::u16string());
    updateStatus(w, w.rows.size());
    SetTimer(window, TIMER_STATUS_NOTICE, firstRunHintMs, nullptr);
}

}  // namespace

int runMessageLoop(HINSTANCE instance, HWND window) {
    HICON icon = LoadIconW(instance, MAKEINTRESOURCEW(IDI_APPLICATION_ICON));
    SendMessageW(window, WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(icon));
    SendMessageW(window, WM_SETICON, ICON_SMALL, reinterpret_cast<LPARAM>(icon));
    applyCommandLineOptions(searchWindow());
    HACCEL accelerators = LoadAcceleratorsW(instance, MAKEINTRESOURCEW(IDC_ACCELERATORS));
    acceptCloseRequests(window);
    acceptShowRequests(window);
    const UINT closeRequest = closeRequestMessage();
    const UINT showRequest = showRequestMessage();
    welcomeOnFirstRun(window);
    MSG message{};
    BOOL got;
    while ((got = GetMessageW(&message, nullptr, 0, 0)) != 0) {
        if (got == -1) break;
        // Ends the program as the tray's Exit does; the window posts the quit message.
        if (closeRequest != 0 && message.message == closeRequest && message.hwnd == window) {
            DestroyWindow(window);
            continue;
        }
        if (showRequest != 0 && message.message == showRequest && message.hwnd == window) {
            showPopup(searchWindow());
            continue;
        }
        if (preTranslateWindowMessage(window, accelerators, message)) continue;
        TranslateMessage(&message);
        DispatchMessageW(&message);
    }
    return got == -1 ? 0 : static_cast<int>(message.wParam);
}
