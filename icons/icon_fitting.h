// How an icon is placed in a target rectangle: scaled uniformly to fit,
// filling the rectangle in one direction and centred in the other.
#pragma once

#include <array>
#include <optional>

#include "icons/vector_icon.h"

// Device pixels, right and bottom exclusive (a RECT's values).
struct IconRect {
    int left = 0;
    int top = 0;
    int right = 0;
    int bottom = 0;
};

struct IconFit {
    double scale = 0;  // drawing units to pixels
    int offsetX = 0;   // where the drawing's origin lands
    int offsetY = 0;
    int width = 0;  // drawn size in pixels, at least 1
    int height = 0;
};

// Nothing to draw (no fit) for a null icon, a non-positive icon size or a
// target less than a pixel wide or high.
std::optional<IconFit> fitIcon(const VectorIcon* icon, IconRect target);

IconPoint mapPoint(const IconFit& fit, IconPoint point);
float mapLength(const IconFit& fit, float length);

// One quarter arc of a rounded rectangle: the box of its ellipse and the
// angle where it starts, in degrees, sweeping 90.
struct CornerArc {
    float left = 0;
    float top = 0;
    float width = 0;
    float height = 0;
    float startAngle = 0;
};

// The four corners, in pixels, of a Rectangle shape with a radius, clockwise
// from the top left; drawn in order they and the joining lines outline it.
std::array<CornerArc, 4> roundedRectangleCorners(const IconFit& fit, const VectorShape& rectangle);
