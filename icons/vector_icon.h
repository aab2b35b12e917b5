// The in-memory drawing that both icon readers produce and drawVectorIcon
// paints: a coordinate space and shapes in document order (later over earlier).
//
// Readers: loadXamlIcon (xaml_reader.h), loadSvgIcon (svg_reader.h), both on
// the text helpers of icon_text.h. Drawing: fitIcon (icon_fitting.h) and
// interpretPathMarkup (path_markup.h) are portable; drawVectorIcon
// (win32/draw_vector_icon.h) drives GDI+ with them. The icon set found beside
// the executable is icon_set.h.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// 24-bit RGB in the platform's COLORREF layout: red in the lowest byte, then
// green, then blue; the top byte is 0. Every colour is opaque.
using IconColor = uint32_t;

constexpr IconColor iconRgb(uint8_t red, uint8_t green, uint8_t blue) {
    return static_cast<IconColor>(red) | (static_cast<IconColor>(green) << 8) | (static_cast<IconColor>(blue) << 16);
}

// The initial stroke colour; the window reads a shape that still has it as one
// without a stroke colour of its own when it picks a button's accent.
constexpr IconColor unsetStrokeColor = iconRgb(0x60, 0x60, 0x60);

enum class ShapeKind : int32_t { Rectangle = 0, Ellipse = 2, Line = 3, Polyline = 4, Path = 5 };

struct IconPoint {
    float x = 0;
    float y = 0;
};

struct VectorShape {
    ShapeKind kind = ShapeKind::Line;
    IconColor strokeColor = unsetStrokeColor;
    IconColor fillColor = 0;
    float strokeWidth = 1;
    bool hasFill = false;  // filled instead of outlined
    float x = 0, y = 0;    // rectangle, or an ellipse's bounding box
    float width = 0, height = 0;
    float radiusX = 0, radiusY = 0;
    float x1 = 0, y1 = 0, x2 = 0, y2 = 0;  // line
    std::vector<IconPoint> points;          // polyline
    std::u16string pathData;                // path markup, interpreted when drawn
};

struct VectorIcon {
    float width = 0;  // above 0 in every icon a reader accepts
    float height = 0;
    std::vector<VectorShape> shapes;
};
