// When a tray click shows or hides the popup, when a focus loss hides it, and
// where it goes beside the taskbar. The Win32 part gathers ticks, rectangles
// and flags, calls these, and applies what they decide.
#pragma once

#include <cstdint>

#include "app/window/geometry.h"

// Tick differences are unsigned 32-bit, so the 49.7-day wrap does no harm.
struct PopupClickState {
    bool hideRequested = false;           // the tray toggle is hiding: the next focus loss is ours
    uint32_t deactivationHideTick = 0;    // when a focus loss last hid the popup; 0 none
    int swallowClicks = 0;                // tray clicks to ignore after a taskbar click hid it
    uint32_t swallowTick = 0;             // when swallowClicks was set; 0 none
    uint32_t lastToggleTick = 0;          // when the toggle last ran or was refused
    int keepOpenCount = 0;                // focus losses that do not hide
    uint64_t keepOpenUntil = 0;           // deadline of keepOpenCount
    uint32_t lastShowTick = 0;            // when the toggle last showed the popup; 0 none
};

constexpr uint32_t toggleRepeatMs = 50;        // WM_LBUTTONUP and NIN_SELECT of one click
constexpr uint32_t clickAfterHideMs = 250;     // the click that took the focus away
constexpr uint64_t keepOpenMs = 2000;
constexpr int popupMarginDip = 8;  // between the popup and the work area's edges

// Keep: the second click of a double click on the icon; the popup stays shown
// and takes the focus back.
enum class ToggleAction { Refuse, Show, Hide, Keep };

// One tray toggle at tick now; changes the state as the toggle does (Hide sets
// hideRequested). The caller shows or hides the popup. doubleClickMs: the
// system's double-click time.
ToggleAction decideToggle(PopupClickState& state, uint32_t now, bool popupVisible, uint32_t doubleClickMs);

// A focus loss of the visible popup; true when it must hide. cursorOnAnchor:
// the cursor lies on the tray icon (or taskbar), so the click that follows
// must not reopen it. toOwnWindow: the focus goes to a window the popup owns
// (a question, an error box, About), which must not hide its owner. The second
// click of a double click on the icon does not hide it either.
bool decideDeactivationHide(PopupClickState& state, uint32_t now, uint64_t now64, bool cursorOnAnchor,
                            bool toOwnWindow, uint32_t doubleClickMs);

// Allows one focus loss within two seconds (a dialog or a started program).
void keepOpen(PopupClickState& state, uint64_t now64);

// A show starts with no pending swallow or hide.
void resetForShow(PopupClickState& state);

// The popup's size at dpi: 500 x 646 DIP, or less where the work area, less
// the margin on each side, is smaller, so that it always fits on its monitor.
// The layout gives the lost height to the list alone (at 192 DPI on a
// 1080-line screen the full height would put the search box above the top).
struct PopupSize {
    int width = 0;
    int height = 0;
    bool operator==(const PopupSize&) const = default;
};
PopupSize popupSize(const Rect& workArea, int dpi);

// The rectangle the system suggests on a DPI change, shrunk to the work area
// less the margins and moved inside it.
Rect fitPopupRect(const Rect& suggested, const Rect& workArea, int dpi);

// Where the popup of width x height goes: against the taskbar, centred on the
// anchor's centre along it, kept margin pixels inside the work area.
Point placePopup(const Rect& taskbar, const Rect& anchor, const Rect& workArea, int width, int height, int margin);
