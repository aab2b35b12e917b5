#include "app/window/window_layout.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace {

TEST(MulDiv, RoundsToNearestWithHalvesAwayFromZero) {
    EXPECT_EQ(mulDiv(38, 144, 96), 57);
    EXPECT_EQ(mulDiv(5, 144, 96), 8);     // 7.5
    EXPECT_EQ(mulDiv(-5, 144, 96), -8);
    EXPECT_EQ(mulDiv(3, 120, 96), 4);     // 3.75
    EXPECT_EQ(mulDiv(1, 1, 0), -1);
    EXPECT_EQ(mulDiv(646, 144, 96), 969);
}

TEST(WindowLayout, At96Dpi) {
    const WindowLayout l = layoutWindowRects(500, 646, 96, 17);
    EXPECT_EQ(l.searchFrame, (Rect{16, 27, 296, 65}));
    EXPECT_EQ(l.searchBox, (Rect{26, 35, 26 + 228, 57}));
    EXPECT_EQ(l.clearButton, (Rect{265, 34, 289, 58}));
    EXPECT_EQ(l.computerButton, (Rect{304, 16, 484, 42}));
    EXPECT_EQ(l.folderButton, (Rect{304, 50, 484, 76}));
    EXPECT_EQ(l.scopeLabel, (Rect{16, 67, 296, 87}));
    EXPECT_EQ(l.topPanel, (Rect{10, 6, 490, 97}));
    for (int i = 0; i < categoryCount; ++i) {
        EXPECT_EQ(l.categoryLabels[i], (Rect{16 + i * 67, 132, 16 + i * 67 + 61, 150})) << i;
        EXPECT_EQ(l.categoryIcons[i], (Rect{24 + i * 67, 95, 16 + i * 67 + 53, 121})) << i;
    }
    EXPECT_EQ(l.categoryLabels[6].right, 479);
    EXPECT_EQ(l.categoryPanel, (Rect{10, 89, 490, 160}));
    for (int k = 0; k < detailKindCount; ++k) {
        EXPECT_EQ(l.detailButtons[k], (Rect{16 + k * 78, 166, 16 + k * 78 + 78, 194})) << k;
    }
    EXPECT_EQ(l.detailPanel, (Rect{10, 156, 490, 204}));
    EXPECT_EQ(l.resultList, (Rect{16, 204, 484, 600}));
    EXPECT_EQ(l.listColumnWidth, 468 - 17 - 8);
    EXPECT_EQ(l.cornerDiameter, 16);
    EXPECT_EQ(categoryHighlightRect(l, 0, 96), (Rect{19, 89, 74, 127}));
    EXPECT_TRUE(categoryHighlightRect(l, 7, 96).empty());
    EXPECT_TRUE(categoryHighlightRect(l, -1, 96).empty());
}

TEST(WindowLayout, At144DpiEveryConstantScales) {
    const int W = mulDiv(windowWidthDip, 144, 96), H = mulDiv(windowHeightDip, 144, 96);
    EXPECT_EQ(W, 750);
    EXPECT_EQ(H, 969);
    const WindowLayout l = layoutWindowRects(W, H, 144, 26);
    EXPECT_EQ(l.searchFrame.height(), 57);
    EXPECT_EQ(l.searchFrame.left, 24);
    EXPECT_EQ(l.computerButton, (Rect{24 + 702 - 270, 24, 726, 63}));
    // The last detail button takes the remainder of the content width.
    EXPECT_EQ(l.detailButtons[5].right, 24 + 702);
    EXPECT_EQ(l.resultList.bottom, 969 - 57 - 12);
}

TEST(WindowLayout, ANarrowWindowKeepsTheSearchBoxUsable) {
    const WindowLayout l = layoutWindowRects(160, 646, 96, 17);
    EXPECT_EQ(l.searchBox.width(), 80);
    EXPECT_EQ(l.listColumnWidth, 120);
}

// A popup shortened to fit its work area: only the list gives up height.
TEST(WindowLayout, AShorterWindowShrinksOnlyTheList) {
    const WindowLayout full = layoutWindowRects(1000, 1292, 192, 34);
    const WindowLayout fitted = layoutWindowRects(1000, 1008, 192, 34);
    EXPECT_EQ(fitted.searchBox, full.searchBox);
    EXPECT_EQ(fitted.categoryLabels, full.categoryLabels);
    EXPECT_EQ(fitted.detailButtons, full.detailButtons);
    EXPECT_EQ(fitted.resultList.top, full.resultList.top);
    EXPECT_EQ(fitted.resultList.height(), full.resultList.height() - (1292 - 1008));
    // Shorter than the controls: the list is empty, never upside down.
    const WindowLayout tiny = layoutWindowRects(500, 200, 96, 17);
    EXPECT_EQ(tiny.resultList.height(), 0);
}

// The rename box's text starts where the row draws the name, and the box
// ends before the detail line's text.
TEST(RowLayout, TheRenameBoxCoversTheNameLineOnly) {
    for (const int dpi : {96, 144}) {
        SCOPED_TRACE(dpi);
        const Rect row{0, 84, 460, 84 + dip(42, dpi)};
        const Rect name = rowNameRect(row, dpi);
        const Rect detail = rowDetailRect(row, dpi);
        const Rect icon = rowIconRect(row, dpi);
        EXPECT_EQ(icon.left, dip(8, dpi));
        EXPECT_EQ(icon.width(), dip(20, dpi));
        EXPECT_LE(std::abs((icon.top - row.top) - (row.bottom - icon.bottom)), 1);  // centred
        EXPECT_EQ(name, (Rect{icon.right + dip(8, dpi), 84 + dip(4, dpi), 460 - dip(10, dpi),
                              84 + dip(4, dpi) + dip(18, dpi)}));
        EXPECT_EQ(detail.top, name.bottom);
        const int textHeight = dip(18, dpi);
        const Rect box = renameBoxRect(row, dpi, textHeight, {3, 1});
        EXPECT_EQ(box.left + 3, name.left);
        EXPECT_EQ(box.top + 1, name.top);
        EXPECT_EQ(box.height(), textHeight + 2);
        EXPECT_EQ(box.right - 3, name.right);
        EXPECT_LE(box.bottom, detail.top + (detail.height() - dip(12, dpi)) / 2 + 1);
        EXPECT_LT(box.height(), row.height() / 2 + 2);
        // A taller box (a larger font, a thicker frame) rises instead of covering the detail line.
        const Rect tall = renameBoxRect(row, dpi, textHeight + 1, {3, 2});
        EXPECT_EQ(tall.bottom, name.bottom + 1);
        EXPECT_EQ(tall.height(), textHeight + 1 + 4);
        EXPECT_GE(tall.top, row.top);
    }
}

TEST(FooterLayout, ButtonStaysLeftOfTheBrandWhateverTheStatusSays) {
    // The button never follows the status text, so a text that shrinks leaves
    // nothing behind; the label takes the width up to the button.
    FooterLayout f = layoutFooterRects(500, 646, 96, 60);
    EXPECT_EQ(f.reindexButton, (Rect{500 - (72 + 3 + 19 + 16 + 10 + 96), 613, 500 - (72 + 3 + 19 + 16 + 10), 641}));
    EXPECT_EQ(f.statusLabel, (Rect{16, 616, f.reindexButton.left - 8, 640}));
    // A wide brand name pushes it further left.
    EXPECT_EQ(layoutFooterRects(500, 646, 96, 120).reindexButton.left, 500 - (120 + 3 + 19 + 16 + 10 + 96));
    // Never left of the margin; the label then gets no width.
    f = layoutFooterRects(150, 646, 96, 60);
    EXPECT_EQ(f.reindexButton.left, 16);
    EXPECT_EQ(f.statusLabel.width(), 0);
}

TEST(FooterLayout, ReIndexClearsTheLogoAndSharesTheNamesCentreLine) {
    for (int dpi : {96, 144, 192}) {
        for (int textWidth : {40, dip(72, dpi), 150}) {
            SCOPED_TRACE(testing::Message() << dpi << " DPI, name " << textWidth);
            const FooterLayout f = layoutFooterRects(dip(500, dpi), dip(646, dpi), dpi, textWidth);
            const Rect logo = brandLogoRect(f.brand, textWidth, dpi);
            EXPECT_GE(logo.left - f.reindexButton.right, dip(10, dpi));
            const int centre = f.reindexButton.top + f.reindexButton.height() / 2;
            EXPECT_EQ(f.brand.top + f.brand.height() / 2, centre);
            EXPECT_LE(std::abs(logo.top + logo.height() / 2 - centre), 1);
        }
    }
}

TEST(ListOverflow, TheScrollBarOnlyWhenRowsDoNotFit) {
    EXPECT_FALSE(listOverflows(0, 42, 396));
    EXPECT_FALSE(listOverflows(5, 42, 396));
    EXPECT_FALSE(listOverflows(9, 44, 396));  // exactly full
    EXPECT_TRUE(listOverflows(10, 42, 396));
    EXPECT_TRUE(listOverflows(1, 42, 0));
}

}  // namespace
