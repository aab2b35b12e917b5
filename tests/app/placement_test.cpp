// Where the front end's menus, dialogs and label fonts go.
#include <gtest/gtest.h>

#include <map>

#include "app/window/about_layout.h"
#include "app/window/label_fit.h"
#include "app/window/menu_placement.h"

namespace {

TEST(ItemMenu, OpensBelowTheRowNotAboveTheCursor) {
    const Rect list{116, 304, 584, 700};
    const Rect row{116, 346, 584, 388};
    // A right click keeps the cursor's x; the menu starts at the row's bottom.
    MenuAnchor a = itemMenuAnchor(row, list, Point{300, 360}, 8);
    EXPECT_EQ(a.at, (Point{300, 388}));
    EXPECT_EQ(a.exclude, row);
    // The context-menu key: no cursor, start inside the row.
    a = itemMenuAnchor(row, list, std::nullopt, 8);
    EXPECT_EQ(a.at, (Point{124, 388}));
    // A cursor off the row (the key pressed with the mouse elsewhere) is ignored.
    EXPECT_EQ(itemMenuAnchor(row, list, Point{50, 360}, 8).at, (Point{124, 388}));
    // A row half scrolled out counts as far as it shows.
    a = itemMenuAnchor(Rect{116, 680, 584, 722}, list, std::nullopt, 8);
    EXPECT_EQ(a.exclude, (Rect{116, 680, 584, 700}));
    EXPECT_EQ(a.at.y, 700);
}

TEST(AboutBox, CentredOnThePopupElseOnTheWorkArea) {
    const Rect work{0, 0, 1920, 1040};
    const Rect popup{1250, 386, 1750, 1032};
    EXPECT_EQ(placeAboutBox(&popup, work, 378, 277), (Point{1250 + 61, 386 + 184}));
    // Never shown: not the screen's top-left corner.
    EXPECT_EQ(placeAboutBox(nullptr, work, 378, 277), (Point{771, 381}));
    const Rect empty{};
    EXPECT_EQ(placeAboutBox(&empty, work, 378, 277), (Point{771, 381}));
    // A popup at the edge: the box stays inside the work area.
    const Rect edge{1700, 600, 2200, 1246};
    EXPECT_EQ(placeAboutBox(&edge, work, 378, 277), (Point{1920 - 378, 1040 - 277}));
}

TEST(LabelFit, AllLabelsShrinkTogetherToTheWidestThatFits) {
    // Widths of "Compressed" by font height, in a wider font than the default.
    const std::map<int, int> widest{{11, 70}, {10, 64}, {9, 58}, {8, 52}};
    const auto measure = [&](int height) { return widest.at(height); };
    EXPECT_EQ(fitLabelHeight(11, 8, 75, measure), 11);
    EXPECT_EQ(fitLabelHeight(11, 8, 61, measure), 9);
    EXPECT_EQ(fitLabelHeight(11, 8, 58, measure), 9);
    // Nothing fits: the smallest, and the text gets an ellipsis.
    EXPECT_EQ(fitLabelHeight(11, 8, 40, measure), 8);
}

}  // namespace
