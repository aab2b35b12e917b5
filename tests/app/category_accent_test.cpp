/*
 * Checks that an icon's accent is the first colour of its own found in its shapes, with
 * defaultAccent when no shape has one.
 */
#include "app/window/category_accent.h"

#include <gtest/gtest.h>

namespace {

VectorShape shape(IconColor stroke, bool filled, IconColor fill = 0) {
    VectorShape s;
    s.strokeColor = stroke;
    s.hasFill = filled;
    s.fillColor = fill;
    return s;
}

TEST(CategoryAccent, TakenFromTheActivePicture) {
    const IconColor red = iconRgb(0xE0, 0x30, 0x30), blue = iconRgb(0x20, 0x40, 0xF0);
    VectorIcon icon;
    EXPECT_EQ(categoryAccentOf(icon), defaultAccent);
    icon.shapes = {shape(unsetStrokeColor, false), shape(unsetStrokeColor, false)};
    EXPECT_EQ(categoryAccentOf(icon), defaultAccent);  // all outlines without a colour of their own
    // The second shape's blue fill wins before the third shape's red stroke is reached: shape
    // order comes first, and stroke before fill counts only within one shape.
    icon.shapes = {shape(unsetStrokeColor, false), shape(unsetStrokeColor, true, blue), shape(red, false)};
    EXPECT_EQ(categoryAccentOf(icon), blue);
    icon.shapes = {shape(red, true, blue)};
    EXPECT_EQ(categoryAccentOf(icon), red);  // the stroke colour comes first
}

}  // namespace
