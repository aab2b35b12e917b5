// The global hotkey that opens the popup from any program. The room owns its
// state (the chord in use) and its settings under HKCU\Software\Kestrion:
// "Hotkey" (REG_DWORD; modifiers << 16 | virtual key, 0 = off, missing = the
// defaults) and "HotkeyClashReported" (the chord whose clash was last told).
#pragma once

#include <windows.h>

#include <optional>
#include <string>

#include "app/hotkey/hotkey_rules.h"

// WM_HOTKEY's wParam for this hotkey.
constexpr int globalHotkeyId = 0x4B53;

struct HotkeyStart {
    std::optional<HotkeyChord> chord;  // the chord registered, if any
    std::u16string report;             // a clash to tell the user, once; empty when none
};

// Registers the first free candidate on window (replacing one registered before).
HotkeyStart startGlobalHotkey(HWND window);
// After the report was shown: the same clash is not told again.
void markHotkeyClashReported();
void stopGlobalHotkey(HWND window);
std::optional<HotkeyChord> activeHotkey();
