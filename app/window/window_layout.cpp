#include "app/window/window_layout.h"

#include <algorithm>

WindowLayout layoutWindowRects(int clientWidth, int clientHeight, int dpi, int scrollBarWidth) {
    const int W = clientWidth;
    const int H = clientHeight;
    const int P = dip(16, dpi), G = dip(8, dpi), RW = dip(180, dpi), BH = dip(26, dpi), SB = dip(38, dpi);
    const int S = dip(6, dpi), CAT = dip(30, dpi), CH = dip(18, dpi), DH = dip(28, dpi), FOOT = dip(38, dpi);
    const int CW = W - 2 * P;
    const int SW = CW - RW - G;
    // The search box is centred on the two scope buttons.
    const int y0 = P + (G + 2 * BH - SB) / 2;
    const int panelLeft = std::max(0, P - dip(6, dpi));
    const int panelRight = std::min(W, W + dip(6, dpi) - P);

    WindowLayout l;
    l.searchMarginLeft = dip(6, dpi);
    l.searchMarginRight = dip(24, dpi) + dip(8, dpi);
    const int boxX = P + dip(10, dpi);
    const int boxY = y0 + (SB - dip(22, dpi)) / 2;
    const int boxWidth = std::max(80, SW - dip(24, dpi) - dip(18, dpi) - dip(10, dpi));
    l.searchBox = {boxX, boxY, boxX + boxWidth, boxY + dip(22, dpi)};
    l.searchFrame = {P, y0, P + SW, y0 + SB};

    const int clearX = P + SW - dip(24, dpi) - dip(7, dpi);
    const int clearY = y0 + (SB - dip(24, dpi)) / 2;
    l.clearButton = {clearX, clearY, clearX + dip(24, dpi), clearY + dip(24, dpi)};

    const int scopeX = P + CW - RW;
    l.computerButton = {scopeX, P, scopeX + RW, P + BH};
    l.folderButton = {scopeX, P + BH + G, scopeX + RW, P + BH + G + BH};

    const int labelY = y0 + SB + G - dip(6, dpi);
    l.scopeLabel = {P, labelY, P + SW, labelY + dip(20, dpi)};
    l.topPanel = {panelLeft, P - dip(10, dpi), panelRight, labelY + dip(20, dpi) + dip(10, dpi)};

    const int catTop = P + dip(10, dpi) + 3 * G + 2 * BH;
    const int cellWidth = (CW - 6 * S) / 7;
    for (int i = 0; i < categoryCount; ++i) {
        const int x = P + i * (cellWidth + S);
        l.categoryLabels[i] = {x, catTop + CAT, x + cellWidth, catTop + CAT + CH};
        const int up = dip(9, dpi);
        l.categoryIcons[i] = {x + dip(8, dpi), catTop + dip(2, dpi) - up, x + cellWidth - dip(8, dpi),
                              catTop + CAT - dip(2, dpi) - up};
    }
    l.categoryPanel = {panelLeft, catTop - dip(10, dpi) - dip(3, dpi), panelRight, catTop + dip(10, dpi) + CAT + CH};

    const int detailTop = catTop + CAT + CH + dip(8, dpi) + G;
    const int segment = CW / 6;
    for (int k = 0; k < detailKindCount; ++k) {
        const int x = P + k * segment;
        const int width = k == detailKindCount - 1 ? CW - 5 * segment : segment;
        l.detailButtons[k] = {x, detailTop, x + width, detailTop + DH};
    }
    l.detailPanel = {panelLeft, detailTop - dip(10, dpi), panelRight, detailTop + DH + dip(10, dpi)};

    l.resultList = {P, l.detailPanel.bottom, P + CW, H - FOOT - G};
    l.listColumnWidth = std::max(dip(120, dpi), CW - scrollBarWidth - dip(8, dpi));
    l.cornerDiameter = 2 * dip(8, dpi);
    return l;
}

FooterLayout layoutFooterRects(int clientWidth, int clientHeight, int dpi, int brandTextWidth) {
    const int footerTop = clientHeight - dip(38, dpi);
    const int brandWidth = std::max(dip(72, dpi), brandTextWidth);
    int bx = clientWidth - (brandWidth + dip(3, dpi) + dip(19, dpi) + dip(16, dpi) + dip(96, dpi));
    bx = std::max(bx, dip(16, dpi));

    FooterLayout f;
    const int statusY = footerTop + dip(1, dpi) + (dip(38, dpi) - dip(24, dpi)) / 2;
    const int statusWidth = std::max(0, bx - dip(8, dpi) - dip(16, dpi));
    f.statusLabel = {dip(16, dpi), statusY, dip(16, dpi) + statusWidth, statusY + dip(24, dpi)};
    const int buttonY = footerTop + (dip(38, dpi) - dip(28, dpi)) / 2;
    f.reindexButton = {bx, buttonY, bx + dip(96, dpi), buttonY + dip(28, dpi)};
    return f;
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
