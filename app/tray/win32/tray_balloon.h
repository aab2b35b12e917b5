// A one-line notice from the tray icon, for what the user must learn while
// the popup is hidden.
#pragma once

#include <windows.h>
#include <shellapi.h>

#include <string>

// icon: the added tray icon's data; true when the shell took the notice.
bool showTrayBalloon(const NOTIFYICONDATAW& icon, const std::u16string& text);
