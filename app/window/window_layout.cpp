#include "app/window/window_layout.h"

#include <algorithm>

namespace {

// The footer band along the bottom edge; the list ends a gap above it.
constexpr int footerHeightDip = 38;
// The product name keeps this margin from the right edge, with the logo
// square a small gap left of it, and is never narrower than the minimum so
// that Re-Index does not jump with the font.
constexpr int brandRightMarginDip = 16;
constexpr int brandMinimumWidthDip = 72;
constexpr int logoSizeDip = 19;
constexpr int logoGapDip = 3;
constexpr int reindexWidthDip = 96;
constexpr int reindexHeightDip = 28;
// Re-Index keeps clear of the logo, which follows the name's measured width.
constexpr int reindexGapDip = 10;
constexpr int footerLeftDip = 16;
constexpr int statusHeightDip = 24;
constexpr int statusGapDip = 8;

int brandWidthFor(int brandTextWidth, int dpi) { return std::max(dip(brandMinimumWidthDip, dpi), brandTextWidth); }

}  // namespace

WindowLayout layoutWindowRects(int clientWidth, int clientHeight, int dpi, int scrollBarWidth) {
    // Each length is scaled on its own (sums of scaled lengths may differ by a
    // pixel from a scaled sum), as every other DIP length of the window is.
    const int margin = dip(16, dpi);  // between the window's edge and the content
    const int gap = dip(8, dpi);      // between stacked controls
    const int scopeButtonWidth = dip(180, dpi), scopeButtonHeight = dip(26, dpi);
    const int searchFrameHeight = dip(38, dpi);
    const int categoryGap = dip(6, dpi);
    const int categoryIconBand = dip(30, dpi), categoryLabelHeight = dip(18, dpi);
    const int detailButtonHeight = dip(28, dpi);
    const int footerHeight = dip(footerHeightDip, dpi);
    const int contentWidth = clientWidth - 2 * margin;
    // The search frame takes the width the scope buttons leave.
    const int searchWidth = contentWidth - scopeButtonWidth - gap;
    // The search box is centred on the two scope buttons.
    const int y0 = margin + (gap + 2 * scopeButtonHeight - searchFrameHeight) / 2;
    // Panels reach 6 DIP past the content so that their rounded corners clear it.
    const int panelLeft = std::max(0, margin - dip(6, dpi));
    const int panelRight = std::min(clientWidth, clientWidth + dip(6, dpi) - margin);

    WindowLayout l;
    // The right margin keeps typed text clear of the 24 DIP clear button.
    l.searchMarginLeft = dip(6, dpi);
    l.searchMarginRight = dip(24, dpi) + dip(8, dpi);
    const int boxX = margin + dip(10, dpi);
    const int boxY = y0 + (searchFrameHeight - dip(22, dpi)) / 2;
    const int boxWidth = std::max(80, searchWidth - dip(24, dpi) - dip(18, dpi) - dip(10, dpi));
    l.searchBox = {boxX, boxY, boxX + boxWidth, boxY + dip(22, dpi)};
    l.searchFrame = {margin, y0, margin + searchWidth, y0 + searchFrameHeight};

    const int clearX = margin + searchWidth - dip(24, dpi) - dip(7, dpi);
    const int clearY = y0 + (searchFrameHeight - dip(24, dpi)) / 2;
    l.clearButton = {clearX, clearY, clearX + dip(24, dpi), clearY + dip(24, dpi)};

    const int scopeX = margin + contentWidth - scopeButtonWidth;
    l.computerButton = {scopeX, margin, scopeX + scopeButtonWidth, margin + scopeButtonHeight};
    l.folderButton = {scopeX, margin + scopeButtonHeight + gap, scopeX + scopeButtonWidth,
                      margin + scopeButtonHeight + gap + scopeButtonHeight};

    const int labelY = y0 + searchFrameHeight + gap - dip(6, dpi);
    l.scopeLabel = {margin, labelY, margin + searchWidth, labelY + dip(20, dpi)};
    l.topPanel = {panelLeft, margin - dip(10, dpi), panelRight, labelY + dip(20, dpi) + dip(10, dpi)};

    const int catTop = margin + dip(10, dpi) + 3 * gap + 2 * scopeButtonHeight;
    const int cellWidth = (contentWidth - 6 * categoryGap) / 7;
    for (int i = 0; i < categoryCount; ++i) {
        const int x = margin + i * (cellWidth + categoryGap);
        l.categoryLabels[i] = {x, catTop + categoryIconBand, x + cellWidth, catTop + categoryIconBand + categoryLabelHeight};
        // Raised by 9 DIP so that the icon and its highlight sit close above the label.
        const int up = dip(9, dpi);
        l.categoryIcons[i] = {x + dip(8, dpi), catTop + dip(2, dpi) - up, x + cellWidth - dip(8, dpi),
                              catTop + categoryIconBand - dip(2, dpi) - up};
    }
    l.categoryPanel = {panelLeft, catTop - dip(10, dpi) - dip(3, dpi), panelRight,
                       catTop + dip(10, dpi) + categoryIconBand + categoryLabelHeight};

    const int detailTop = catTop + categoryIconBand + categoryLabelHeight + dip(8, dpi) + gap;
    const int segment = contentWidth / 6;
    for (int k = 0; k < detailKindCount; ++k) {
        const int x = margin + k * segment;
        // The last button takes what the truncated division left over.
        const int width = k == detailKindCount - 1 ? contentWidth - 5 * segment : segment;
        l.detailButtons[k] = {x, detailTop, x + width, detailTop + detailButtonHeight};
    }
    l.detailPanel = {panelLeft, detailTop - dip(10, dpi), panelRight, detailTop + detailButtonHeight + dip(10, dpi)};

    // The list takes what the controls leave: on a short work area it shrinks, they never do.
    l.resultList = {margin, l.detailPanel.bottom, margin + contentWidth,
                    std::max(l.detailPanel.bottom, clientHeight - footerHeight - gap)};
    // The column fills the row but for the scroll bar, so no sideways bar appears.
    l.listColumnWidth = std::max(dip(120, dpi), contentWidth - scrollBarWidth - dip(8, dpi));
    l.cornerDiameter = 2 * dip(8, dpi);
    return l;
}

FooterLayout layoutFooterRects(int clientWidth, int clientHeight, int dpi, int brandTextWidth) {
    const int footerTop = clientHeight - dip(footerHeightDip, dpi);
    const int brandWidth = brandWidthFor(brandTextWidth, dpi);
    const int reindexLeft =
        std::max(dip(footerLeftDip, dpi), clientWidth - (brandWidth + dip(logoGapDip, dpi) + dip(logoSizeDip, dpi) +
                                                        dip(brandRightMarginDip, dpi) + dip(reindexGapDip, dpi) +
                                                        dip(reindexWidthDip, dpi)));

    FooterLayout f;
    f.band = {0, footerTop, clientWidth, clientHeight};
    const int statusY =
        footerTop + dip(1, dpi) + (dip(footerHeightDip, dpi) - dip(statusHeightDip, dpi)) / 2;
    const int statusWidth = std::max(0, reindexLeft - dip(statusGapDip, dpi) - dip(footerLeftDip, dpi));
    f.statusLabel = {dip(footerLeftDip, dpi), statusY, dip(footerLeftDip, dpi) + statusWidth,
                     statusY + dip(statusHeightDip, dpi)};
    const int buttonY = footerTop + (dip(footerHeightDip, dpi) - dip(reindexHeightDip, dpi)) / 2;
    f.reindexButton = {reindexLeft, buttonY, reindexLeft + dip(reindexWidthDip, dpi),
                       buttonY + dip(reindexHeightDip, dpi)};
    // The name is drawn right-aligned, vertically centred and unclipped in
    // this rectangle: on the same centre line as Re-Index.
    f.brand = {clientWidth - brandWidth, f.reindexButton.top, clientWidth - dip(brandRightMarginDip, dpi),
               f.reindexButton.bottom};
    return f;
}

Rect brandLogoRect(const Rect& brand, int textWidth, int dpi) {
    const int size = dip(logoSizeDip, dpi);
    const int textLeft = brand.right - textWidth;
    const int top = brand.top + (brand.height() - size) / 2;
    return {textLeft - dip(logoGapDip, dpi) - size, top, textLeft - dip(logoGapDip, dpi), top + size};
}

Rect rowIconRect(const Rect& row, int dpi) {
    const int size = dip(rowIconDip, dpi);
    const int top = row.top + (row.height() - size) / 2;
    return {row.left + dip(8, dpi), top, row.left + dip(8, dpi) + size, top + size};
}

Rect rowNameRect(const Rect& row, int dpi) {
    const int left = rowIconRect(row, dpi).right + dip(8, dpi);
    return {left, row.top + dip(4, dpi), row.right - dip(10, dpi), row.top + dip(4, dpi) + dip(18, dpi)};
}

Rect rowDetailRect(const Rect& row, int dpi) {
    const Rect name = rowNameRect(row, dpi);
    return {name.left, name.bottom, name.right, name.bottom + dip(12, dpi)};
}

Rect renameBoxRect(const Rect& row, int dpi, int textHeight, Point inset) {
    const Rect name = rowNameRect(row, dpi);
    // The row centres the name in its line.
    const int textTop = name.top + (name.height() - textHeight) / 2;
    Rect box{name.left - inset.x, textTop - inset.y, name.right + inset.x, textTop + textHeight + inset.y};
    // A box taller than the line rises, as far as the row's top, rather than
    // reach into the detail line; its bottom edge may sit on the boundary.
    const int rise = std::min(std::max(0, box.bottom - (name.bottom + 1)), std::max(0, box.top - row.top));
    box.top -= rise;
    box.bottom -= rise;
    return box;
}

Rect categoryHighlightRect(const WindowLayout& layout, int index, int dpi) {
    if (index < 0 || index >= categoryCount) return {};
    Rect r = layout.categoryIcons[index];
    if (r.empty()) return {};
    const int dx = dip(5, dpi), dy = dip(6, dpi);
    return {r.left - dx, r.top - dy, r.right + dx, r.bottom + dy};
}

bool listOverflows(size_t itemCount, int rowHeight, int clientHeight) {
    if (rowHeight <= 0) return itemCount > 0;
    return static_cast<long long>(itemCount) * rowHeight > std::max(0, clientHeight);
}
