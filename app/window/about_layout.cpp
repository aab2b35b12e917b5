/*
 * Computes pixel rectangles for the About box: logo and name in the header, text lines and OK
 * button below, and the box's place on screen. The functions share no state, but layoutAbout and
 * placeAboutHeader both derive the header height from aboutHeaderDip and need the same dpi to
 * agree.
 */
#include "app/window/about_layout.h"

#include <algorithm>

AboutLayout layoutAbout(int clientWidth, int clientHeight, int dpi, int widestText) {
    const int header = dip(aboutHeaderDip, dpi), lineHeight = dip(16, dpi), gap = dip(5, dpi);
    const int buttonWidth = dip(60, dpi), buttonHeight = dip(24, dpi);
    const int buttonTop = clientHeight - dip(12, dpi) - buttonHeight;
    const int lineWidth = std::min(std::max(dip(120, dpi), widestText) + dip(6, dpi), clientWidth - dip(24, dpi));
    const int x = (clientWidth - lineWidth) / 2;
    // Centres the block of lines between header and button; n lines have n - 1 gaps, so three at
    // 96 DPI take 3 * 16 + 2 * 5 = 58 pixels.
    const int y = header + (buttonTop - aboutLineCount * lineHeight - (aboutLineCount - 1) * gap - header) / 2;
    AboutLayout layout;
    for (int i = 0; i < aboutLineCount; ++i) {
        const int top = y + i * (lineHeight + gap);
        layout.lines[i] = {x, top, x + lineWidth, top + lineHeight};
    }
    const int buttonLeft = (clientWidth - buttonWidth) / 2;
    layout.okButton = {buttonLeft, buttonTop, buttonLeft + buttonWidth, buttonTop + buttonHeight};
    return layout;
}

AboutHeader placeAboutHeader(int clientWidth, int dpi, int nameWidth) {
    const int header = dip(aboutHeaderDip, dpi);
    const int size = std::max(dip(24, dpi), header - dip(20, dpi));
    const int gap = dip(10, dpi);
    AboutHeader place;
    const int left = (clientWidth - size - nameWidth - gap) / 2;
    const int top = (header - size) / 2;
    place.logo = {left, top, left + size, top + size};
    place.nameLeft = left + size + gap;
    place.nameWidth = nameWidth;
    return place;
}

Point placeAboutBox(const Rect* popup, const Rect& workArea, int width, int height) {
    const Rect& around = popup && !popup->empty() ? *popup : workArea;
    Point at{around.left + (around.width() - width) / 2, around.top + (around.height() - height) / 2};
    // The outer max wins when the box is too large: width 900 in a work area from 0 to 800 gives
    // -100, then 0, keeping the left edge visible.
    at.x = std::max(workArea.left, std::min(at.x, workArea.right - width));
    at.y = std::max(workArea.top, std::min(at.y, workArea.bottom - height));
    return at;
}
