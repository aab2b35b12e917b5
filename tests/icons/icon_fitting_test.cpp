/*
 * Checks the geometry that places an icon in a target rectangle. fitIcon yields one scale and a
 * whole-pixel box, or nothing when there is no area to draw, and the mapping functions then use
 * that fit to turn icon coordinates, lengths and rounded corners into target ones.
 */
#include "icons/icon_fitting.h"

#include <gtest/gtest.h>

namespace {

VectorIcon iconOfSize(float width, float height) {
    VectorIcon icon;
    icon.width = width;
    icon.height = height;
    return icon;
}

}  // namespace

TEST(IconFitting, FillsOneDirectionAndCentresTheOther) {
    struct Case {
        float iconWidth, iconHeight;
        IconRect target;
        double scale;
        int offsetX, offsetY, width, height;
    };
    // The smaller of the two ratios is the scale. In the first row 48/24 is 2 and 32/24 is 1.33,
    // so the icon becomes 32 by 32 and the spare 16 pixels of width put it at x = 8. Targets are
    // left, top, right, bottom: the third row is the second one moved by 100 and 50. In the 100 by
    // 1 row the spare height of 9 is halved to 4, rounded down.
    const Case cases[] = {
        {24, 24, {0, 0, 48, 32}, 32.0 / 24, 8, 0, 32, 32},
        {24, 12, {0, 0, 20, 20}, 20.0 / 24, 0, 5, 20, 10},
        {24, 12, {100, 50, 120, 70}, 20.0 / 24, 100, 55, 20, 10},
        {24, 24, {3, 4, 4, 5}, 1.0 / 24, 3, 4, 1, 1},
        {100, 1, {0, 0, 10, 10}, 0.1, 0, 4, 10, 1},  // 0.1 high rounds to 0, raised to 1
        {10, 10, {0, 0, 25, 25}, 2.5, 0, 0, 25, 25},
    };
    for (const Case& c : cases) {
        const VectorIcon icon = iconOfSize(c.iconWidth, c.iconHeight);
        const auto fit = fitIcon(&icon, c.target);
        ASSERT_TRUE(fit);
        EXPECT_DOUBLE_EQ(fit->scale, c.scale);
        EXPECT_EQ(fit->offsetX, c.offsetX);
        EXPECT_EQ(fit->offsetY, c.offsetY);
        EXPECT_EQ(fit->width, c.width);
        EXPECT_EQ(fit->height, c.height);
    }
}

TEST(IconFitting, NothingToDrawForEmptyTargetsOrIcons) {
    const VectorIcon icon = iconOfSize(24, 24);
    EXPECT_FALSE(fitIcon(nullptr, {0, 0, 10, 10}));
    EXPECT_FALSE(fitIcon(&icon, {0, 0, 0, 10}));
    // The right edge lies left of the left edge, so the width is negative and counts as empty.
    EXPECT_FALSE(fitIcon(&icon, {5, 5, 4, 10}));
    const VectorIcon flat = iconOfSize(24, 0);
    EXPECT_FALSE(fitIcon(&flat, {0, 0, 10, 10}));
}

TEST(IconFitting, MapsPointsAndLengths) {
    const VectorIcon icon = iconOfSize(24, 24);
    const auto fit = fitIcon(&icon, {0, 0, 48, 32});
    ASSERT_TRUE(fit);
    // With a scale of 32/24, x is 3 * 4/3 + 8 = 12 and y is 6 * 4/3 + 0 = 8.
    const IconPoint mapped = mapPoint(*fit, {3, 6});
    EXPECT_FLOAT_EQ(mapped.x, 3 * 32.0f / 24 + 8);
    EXPECT_FLOAT_EQ(mapped.y, 8);
    // A length is scaled but not moved by the offset: 1.5 * 4/3 = 2.
    EXPECT_FLOAT_EQ(mapLength(*fit, 1.5f), 2);
}

TEST(IconFitting, RoundedRectangleCornerBoxesAreTwiceTheRadii) {
    const VectorIcon icon = iconOfSize(10, 6);
    const auto fit = fitIcon(&icon, {0, 0, 10, 6});
    ASSERT_TRUE(fit);
    VectorShape rectangle;
    rectangle.kind = ShapeKind::Rectangle;
    rectangle.width = 10;
    rectangle.height = 6;
    rectangle.radiusX = 2;
    rectangle.radiusY = 2;
    const auto corners = roundedRectangleCorners(*fit, rectangle);
    // The corners run clockwise from the top left. Radii of 2 give boxes of 4, so the right-hand
    // boxes start at 10 - 4 = 6 and the lower ones at 6 - 4 = 2.
    const CornerArc expected[4] = {{0, 0, 4, 4, 180}, {6, 0, 4, 4, 270}, {6, 2, 4, 4, 0}, {0, 2, 4, 4, 90}};
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(corners[i].left, expected[i].left) << i;
        EXPECT_EQ(corners[i].top, expected[i].top) << i;
        EXPECT_EQ(corners[i].width, expected[i].width) << i;
        EXPECT_EQ(corners[i].height, expected[i].height) << i;
        EXPECT_EQ(corners[i].startAngle, expected[i].startAngle) << i;
    }
    // A zero radius gives a box of no height, which puts the lower corners at the bottom edge, 6 -
    // 0 = 6, while the width stays 4.
    rectangle.radiusY = 0;
    const auto flat = roundedRectangleCorners(*fit, rectangle);
    EXPECT_EQ(flat[2].width, 4);
    EXPECT_EQ(flat[2].height, 0);
    EXPECT_EQ(flat[2].top, 6);
}
