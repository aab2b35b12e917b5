// Where every control and painted panel of the search window goes, from the
// client size, the DPI and the scroll bar width alone.
#pragma once

#include <array>
#include <cstddef>

#include "app/window/geometry.h"

constexpr int categoryCount = 7;
constexpr int detailKindCount = 6;
constexpr int windowWidthDip = 500;
constexpr int windowHeightDip = 646;
constexpr int rowHeightDip = 42;

struct WindowLayout {
    Rect searchBox;
    int searchMarginLeft = 0;
    int searchMarginRight = 0;
    Rect searchFrame;
    Rect clearButton;
    Rect computerButton;
    Rect folderButton;
    Rect scopeLabel;
    Rect topPanel;
    std::array<Rect, categoryCount> categoryLabels{};
    std::array<Rect, categoryCount> categoryIcons{};
    Rect categoryPanel;
    std::array<Rect, detailKindCount> detailButtons{};
    Rect detailPanel;
    Rect resultList;
    int listColumnWidth = 0;
    int cornerDiameter = 0;  // of the window's rounded region
};

// clientWidth x clientHeight at dpi; scrollBarWidth is the vertical scroll
// bar's width at that DPI.
WindowLayout layoutWindowRects(int clientWidth, int clientHeight, int dpi, int scrollBarWidth);

struct FooterLayout {
    Rect band;  // the footer's background along the bottom edge
    Rect statusLabel;
    Rect reindexButton;
    Rect brand;  // the product name, drawn right-aligned
};

// Re-Index stands left of the product name wherever the status text ends, so
// it never moves when the text changes; the status label takes the width
// before it (a longer text is cut there and shown whole in its tooltip).
// brandTextWidth: the product name's width.
FooterLayout layoutFooterRects(int clientWidth, int clientHeight, int dpi, int brandTextWidth);

// The logo's square beside the product name drawn right-aligned in brand
// (textWidth as measured), both vertically centred in it.
Rect brandLogoRect(const Rect& brand, int textWidth, int dpi);

// The rows need more height than the list has: only then the vertical scroll
// bar stands (a bar without a thumb beside a few rows is noise).
bool listOverflows(size_t itemCount, int rowHeight, int clientHeight);

// A result row: its item's icon at the left, vertically centred, then two
// lines, the name and under it the detail text.
constexpr int rowIconDip = 20;
Rect rowIconRect(const Rect& row, int dpi);
Rect rowNameRect(const Rect& row, int dpi);
Rect rowDetailRect(const Rect& row, int dpi);

// The rename box over a row: its text (textHeight high, drawn at inset from
// the box's outer corner: frame and the edit's own spacing) stands where the
// row draws the name, and the box covers the name line only, never the detail
// line under it.
Rect renameBoxRect(const Rect& row, int dpi, int textHeight, Point inset);

// The category icon rectangle grown by 5 x 6 DIP; empty for a bad index or
// an empty icon rectangle.
Rect categoryHighlightRect(const WindowLayout& layout, int index, int dpi);
