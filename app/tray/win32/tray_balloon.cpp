/*
 * Shows a notice by modifying the existing tray icon through a copy of its data, cutting both
 * texts to fit their fixed buffers.
 */
#include "app/tray/win32/tray_balloon.h"

#include "app/main/win32/wide_text.h"

bool showTrayBalloon(const NOTIFYICONDATAW& icon, const std::u16string& text) {
    NOTIFYICONDATAW notice = icon;
    notice.uFlags = NIF_INFO;
    notice.dwInfoFlags = NIIF_INFO;
    lstrcpynW(notice.szInfoTitle, L"Kestrion", ARRAYSIZE(notice.szInfoTitle));
    lstrcpynW(notice.szInfo, wide(text), ARRAYSIZE(notice.szInfo));
    return Shell_NotifyIconW(NIM_MODIFY, &notice) != FALSE;
}
