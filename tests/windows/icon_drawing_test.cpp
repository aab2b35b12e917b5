#include "icons/win32/draw_vector_icon.h"

#include <gtest/gtest.h>

#include <string>

#include "base/utf_text.h"
#include "icons/svg_reader.h"
#include "tests/windows/icon_bitmap.h"

namespace {

VectorIcon svgIcon(const std::string& text) {
    VectorIcon icon;
    EXPECT_TRUE(readSvgIcon(utf8ToWide(text), icon));
    return icon;
}

constexpr IconColor white = iconRgb(0xFF, 0xFF, 0xFF);
constexpr IconColor black = 0;
constexpr IconColor red = iconRgb(0xFF, 0, 0);
constexpr IconColor green = iconRgb(0, 0xFF, 0);
constexpr IconColor blue = iconRgb(0, 0, 0xFF);
constexpr IconColor grey = iconRgb(0x80, 0x80, 0x80);

using IconDrawing = GdiplusTest;

// Four shapes in a 24 x 24 space, drawn at 48 px (scale 2): a red square, a
// blue triangle of path markup, a green rectangle with only a horizontal
// radius, and a grey outlined square.
const char* const shapesSvg =
    "<svg viewBox=\"0 0 24 24\">"
    "<rect x=\"2\" y=\"2\" width=\"8\" height=\"8\" rx=\"0\" ry=\"0\" fill=\"#FF0000\" stroke=\"none\"/>"
    "<path d=\"M14 2 L22 2 22 10 Z\" fill=\"#0000FF\" stroke=\"none\"/>"
    "<rect x=\"2\" y=\"14\" width=\"8\" height=\"8\" rx=\"2\" ry=\"0\" fill=\"#00FF00\" stroke=\"none\"/>"
    "<rect x=\"13\" y=\"13\" width=\"10\" height=\"10\" rx=\"0\" ry=\"0\" fill=\"none\" stroke=\"#808080\" "
    "stroke-width=\"2\"/></svg>";

}  // namespace

TEST_F(IconDrawing, FillsAndOutlinesWhereTheShapesAre) {
    const VectorIcon icon = svgIcon(shapesSvg);
    IconBitmap bitmap(48, 48, white);
    drawVectorIcon(bitmap.dc(), RECT{0, 0, 48, 48}, &icon, std::nullopt, std::nullopt);
    EXPECT_TRUE(nearColor(bitmap.pixel(12, 12), red));
    EXPECT_TRUE(nearColor(bitmap.pixel(40, 8), blue));
    EXPECT_TRUE(nearColor(bitmap.pixel(30, 16), white));  // beside the triangle's slope
    EXPECT_TRUE(nearColor(bitmap.pixel(12, 36), green));  // one radius 0 still draws
    EXPECT_TRUE(nearColor(bitmap.pixel(5, 29), green));   // with square corners
    EXPECT_TRUE(nearColor(bitmap.pixel(26, 36), grey));
    EXPECT_TRUE(nearColor(bitmap.pixel(36, 36), white));  // an outline stays an outline
    EXPECT_TRUE(nearColor(bitmap.pixel(24, 24), white));
}

TEST_F(IconDrawing, OverridesRecolourWithoutFillingOutlines) {
    const VectorIcon icon = svgIcon(shapesSvg);
    IconBitmap bitmap(48, 48, black);
    drawVectorIcon(bitmap.dc(), RECT{0, 0, 48, 48}, &icon, white, white);
    EXPECT_TRUE(nearColor(bitmap.pixel(12, 12), white));
    EXPECT_TRUE(nearColor(bitmap.pixel(40, 8), white));
    EXPECT_TRUE(nearColor(bitmap.pixel(26, 36), white));
    EXPECT_TRUE(nearColor(bitmap.pixel(36, 36), black));
}

TEST_F(IconDrawing, FitsIntoTheTargetAndSkipsWhatCannotBeDrawn) {
    const VectorIcon wide = svgIcon(
        "<svg viewBox=\"0 0 24 12\"><rect x=\"0\" y=\"0\" width=\"24\" height=\"12\" fill=\"#FF0000\"/></svg>");
    IconBitmap bitmap(48, 48, white);
    // 24 x 12 into 20 x 20 at (10, 10): 20 x 10, five pixels down.
    drawVectorIcon(bitmap.dc(), RECT{10, 10, 30, 30}, &wide, std::nullopt, std::nullopt);
    EXPECT_TRUE(nearColor(bitmap.pixel(20, 13), white));
    EXPECT_TRUE(nearColor(bitmap.pixel(20, 16), red));
    EXPECT_TRUE(nearColor(bitmap.pixel(20, 23), red));
    EXPECT_TRUE(nearColor(bitmap.pixel(20, 26), white));
    EXPECT_TRUE(nearColor(bitmap.pixel(31, 20), white));

    // A one-pixel target gets the whole icon in that pixel; an empty one nothing.
    drawVectorIcon(bitmap.dc(), RECT{40, 40, 41, 41}, &wide, blue, blue);
    EXPECT_TRUE(nearColor(bitmap.pixel(40, 40), blue));
    drawVectorIcon(bitmap.dc(), RECT{2, 30, 2, 40}, &wide, blue, blue);
    drawVectorIcon(bitmap.dc(), RECT{2, 30, 12, 40}, nullptr, blue, blue);
    const VectorIcon arcFirst =
        svgIcon("<svg viewBox=\"0 0 24 24\"><path d=\"A 5 5 0 0 1 24 24 L 0 24 Z\" fill=\"#0000FF\"/></svg>");
    drawVectorIcon(bitmap.dc(), RECT{0, 0, 48, 48}, &arcFirst, std::nullopt, std::nullopt);
    EXPECT_TRUE(nearColor(bitmap.pixel(6, 35), white));
    EXPECT_TRUE(nearColor(bitmap.pixel(20, 10), white));
}
