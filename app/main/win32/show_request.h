// A second launch shows the running copy's popup instead of ending unseen:
// it posts a registered message to the running search window, which the
// window's message loop answers by showing the popup.
#pragma once

#include <windows.h>

UINT showRequestMessage();

// Lets a copy of lower integrity post the request to an elevated copy; only
// this message passes, and it does nothing but show the popup.
void acceptShowRequests(HWND window);

// Asks the windows of the class (the running copy's) to show; true when the
// request was posted to one.
bool requestRunningInstanceShow(const wchar_t* windowClass);
