/*
 * Decides whether a tray click or focus loss shows, hides or leaves the popup, and computes its
 * rectangle in pixels, all without calling the system. The two decisions work together through
 * PopupClickState: decideDeactivationHide records the tick of a hide, and decideToggle reads it so
 * that the click behind that hide does not reopen the popup. Both may change the state even when
 * nothing is to be done, so pass events in once and in order. The placement functions keep no
 * state and share one clamp.
 */
#include "app/tray/popup_rules.h"

#include <algorithm>

#include "app/window/window_layout.h"

namespace {

// The last clamp wins when the popup does not fit: its far edge stays at the margin.
Point clampIntoWorkArea(Point at, const Rect& workArea, int width, int height, int margin) {
    // With a work area from 0 to 400, margin 8 and width 500, x first becomes 8 and then 392 - 500
    // = -108.
    at.x = std::max(at.x, workArea.left + margin);
    if (at.x + width > workArea.right - margin) at.x = workArea.right - margin - width;
    at.y = std::max(at.y, workArea.top + margin);
    if (at.y + height > workArea.bottom - margin) at.y = workArea.bottom - margin - height;
    return at;
}

bool withinDoubleClick(const PopupClickState& state, uint32_t now, uint32_t doubleClickMs) {
    return state.lastShowTick != 0 && now - state.lastShowTick <= doubleClickMs;
}

}  // namespace

ToggleAction decideToggle(PopupClickState& state, uint32_t now, bool popupVisible, uint32_t doubleClickMs) {
    // A refusal here leaves lastToggleTick alone, so a toggle at 1000 blocks repeats through 1050
    // and no longer.
    if (state.lastToggleTick != 0 && now - state.lastToggleTick <= toggleRepeatMs) return ToggleAction::Refuse;
    if (popupVisible && withinDoubleClick(state, now, doubleClickMs)) {
        // The second click of a double click: the first one showed the popup.
        state.lastShowTick = 0;
        state.lastToggleTick = now;
        return ToggleAction::Keep;
    }
    if (state.deactivationHideTick != 0) {
        const uint32_t hiddenAt = state.deactivationHideTick;
        // One click uses the tick up, in time or not: after a hide at 5000, a click at 5250 is
        // refused and one at 5251 goes on to the tests below.
        state.deactivationHideTick = 0;
        if (now - hiddenAt <= clickAfterHideMs) {
            // This very click took the focus and hid the popup: leave it closed.
            state.swallowClicks = 0;
            // The same focus loss may have set the swallow; left standing, it would refuse another
            // click.
            state.swallowTick = 0;
            state.lastToggleTick = now;
            return ToggleAction::Refuse;
        }
    }
    if (state.swallowTick != 0) {
        if (now - state.swallowTick <= clickAfterHideMs) {
            state.lastToggleTick = now;
            return ToggleAction::Refuse;
        }
        state.swallowTick = 0;
    }
    if (state.swallowClicks > 0) {
        --state.swallowClicks;
        state.lastToggleTick = now;
        return ToggleAction::Refuse;
    }
    state.lastToggleTick = now;
    if (popupVisible) {
        state.hideRequested = true;
        state.deactivationHideTick = 0;
        state.lastShowTick = 0;
        return ToggleAction::Hide;
    }
    state.lastShowTick = now;
    return ToggleAction::Show;
}

bool decideDeactivationHide(PopupClickState& state, uint32_t now, uint64_t now64, bool cursorOnAnchor,
                            bool toOwnWindow, uint32_t doubleClickMs) {
    // Returns before touching the state, so a pending hideRequested or keep-open allowance is
    // still there for the next focus loss.
    if (toOwnWindow) return false;
    if (cursorOnAnchor && withinDoubleClick(state, now, doubleClickMs)) return false;
    if (state.hideRequested) {
        state.hideRequested = false;
        state.deactivationHideTick = 0;
        return false;
    }
    if (state.keepOpenCount > 0) {
        // The deadline itself still counts: keepOpen at 10000 spares a loss at 12000, while a loss
        // at 12001 drops the allowance and hides.
        if (now64 <= state.keepOpenUntil) {
            if (--state.keepOpenCount <= 0) state.keepOpenUntil = 0;
            return false;
        }
        state.keepOpenCount = 0;
        state.keepOpenUntil = 0;
    }
    state.deactivationHideTick = now;
    if (cursorOnAnchor) {
        state.swallowClicks = std::max(state.swallowClicks, 1);
        state.swallowTick = now;
    }
    return true;
}

void keepOpen(PopupClickState& state, uint64_t now64) {
    state.keepOpenCount = std::max(state.keepOpenCount, 1);
    state.keepOpenUntil = now64 + keepOpenMs;
}

// lastShowTick stays, because decideToggle sets it just before the show that calls this, and the
// double-click tests need it.
void resetForShow(PopupClickState& state) {
    state.swallowClicks = 0;
    state.swallowTick = 0;
    state.deactivationHideTick = 0;
    state.hideRequested = false;
}

PopupSize popupSize(const Rect& workArea, int dpi) {
    const int margin = dip(popupMarginDip, dpi);
    PopupSize size{dip(windowWidthDip, dpi), dip(windowHeightDip, dpi)};
    if (workArea.empty()) return size;
    size.width = std::max(1, std::min(size.width, workArea.width() - 2 * margin));
    size.height = std::max(1, std::min(size.height, workArea.height() - 2 * margin));
    return size;
}

// Example with a bottom taskbar, work area 1920 x 1040, anchor centre x 1812, size 500 x 646 and
// margin 8: x starts at 1562 and is clamped to 1412; y is 1040 - 8 - 646 = 386.
Point placePopup(const Rect& taskbar, const Rect& anchor, const Rect& workArea, int width, int height, int margin) {
    const int cx = (anchor.left + anchor.right) / 2;
    const int cy = (anchor.top + anchor.bottom) / 2;
    const bool left = taskbar.right <= workArea.left;
    const bool right = !left && taskbar.left >= workArea.right;
    Point at;
    if (left) at.x = workArea.left + margin;
    else if (right) at.x = workArea.right - margin - width;
    else at.x = cx - width / 2;
    if (taskbar.bottom <= workArea.top) at.y = workArea.top + margin;
    else if (left || right) at.y = cy - height / 2;
    else at.y = workArea.bottom - margin - height;
    return clampIntoWorkArea(at, workArea, width, height, margin);
}

Rect fitPopupRect(const Rect& suggested, const Rect& workArea, int dpi) {
    if (workArea.empty()) return suggested;
    const PopupSize largest = popupSize(workArea, dpi);
    const int width = std::min(suggested.width(), largest.width);
    const int height = std::min(suggested.height(), largest.height);
    const Point at = clampIntoWorkArea({suggested.left, suggested.top}, workArea, width, height,
                                       dip(popupMarginDip, dpi));
    return {at.x, at.y, at.x + width, at.y + height};
}
