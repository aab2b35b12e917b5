// The colours of the search window (COLORREF values).
#pragma once

#include <windows.h>

namespace palette {
constexpr COLORREF white = RGB(0xFF, 0xFF, 0xFF);
constexpr COLORREF panel = RGB(0xF5, 0xF5, 0xF5);          // panels, footer, labels, Re-Index at rest
constexpr COLORREF footerLine = RGB(0xE0, 0xE0, 0xE0);
constexpr COLORREF iconHighlight = RGB(0xE8, 0xE8, 0xE8);  // unselected category
constexpr COLORREF outline = RGB(0xC6, 0xC6, 0xC6);        // search box, scope buttons
constexpr COLORREF pressedOutline = RGB(0xA0, 0xA0, 0xA0);
constexpr COLORREF hover = RGB(0xFA, 0xFA, 0xFA);
constexpr COLORREF pressedGrey = RGB(0xF4, 0xF4, 0xF4);    // pressed clear, disabled Re-Index
constexpr COLORREF selectedSegment = RGB(0xF2, 0xED, 0xFF);
constexpr COLORREF accent = RGB(0x78, 0x56, 0xFF);
constexpr COLORREF text = RGB(0x40, 0x40, 0x40);
constexpr COLORREF mutedText = RGB(0x5C, 0x5C, 0x5C);
constexpr COLORREF secondaryText = RGB(0x75, 0x75, 0x75);
constexpr COLORREF segmentOutline = RGB(0xE2, 0xE2, 0xE8);
constexpr COLORREF aboutTitle = RGB(0x1F, 0x29, 0x37);
}  // namespace palette
