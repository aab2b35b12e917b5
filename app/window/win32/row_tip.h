// The tooltip that shows a cut row whole (its name, and its path under it)
// beside the row under the mouse or selected from the keyboard. It owns its
// window and knows nothing of the search window's state.
#pragma once

#include <windows.h>

#include <string>

// rowScreen: the row's rectangle on the screen; the tip stands under it.
void showRowTip(HWND list, const RECT& rowScreen, const std::u16string& text);
void hideRowTip();
// The tip's window, or null before the first show (tests read it).
HWND rowTipWindow();
