#include "app/main/win32/show_request.h"

UINT showRequestMessage() { return RegisterWindowMessageW(L"Kestrion.ShowRequest"); }

void acceptShowRequests(HWND window) {
    ChangeWindowMessageFilterEx(window, showRequestMessage(), MSGFLT_ALLOW, nullptr);
}

bool requestRunningInstanceShow(const wchar_t* windowClass) {
    HWND window = FindWindowW(windowClass, nullptr);
    const UINT message = showRequestMessage();
    if (!window || message == 0) return false;
    // The launch the user just made may bring a window to the front; it
    // hands that right to the running copy.
    DWORD processId = 0;
    GetWindowThreadProcessId(window, &processId);
    if (processId != 0) AllowSetForegroundWindow(processId);
    return PostMessageW(window, message, 0, 0) != FALSE;
}
