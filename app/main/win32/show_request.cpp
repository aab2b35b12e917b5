#include "app/main/win32/show_request.h"

UINT showRequestMessage() { return RegisterWindowMessageW(L"Kestrion.ShowRequest"); }

void acceptShowRequests(HWND window) {
    ChangeWindowMessageFilterEx(window, showRequestMessage(), MSGFLT_ALLOW, nullptr);
}

bool requestRunningInstanceShow(const wchar_t* windowClass) {
    const UINT message = showRequestMessage();
    if (message == 0) return false;
    // Every window of the class is asked: only a copy's message loop answers
    // the request, and another program's window of the same class ignores it.
    bool posted = false;
    for (HWND window = FindWindowExW(nullptr, nullptr, windowClass, nullptr); window;
         window = FindWindowExW(nullptr, window, windowClass, nullptr)) {
        // The launch the user just made may bring a window to the front; it
        // hands that right to the running copy.
        DWORD processId = 0;
        GetWindowThreadProcessId(window, &processId);
        if (processId != 0) AllowSetForegroundWindow(processId);
        posted = PostMessageW(window, message, 0, 0) != FALSE || posted;
    }
    return posted;
}
