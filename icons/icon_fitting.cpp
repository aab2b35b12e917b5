/*
 * Works out where a drawing lands in a pixel rectangle. fitIcon yields the scale and offsets, and
 * the mapping functions then carry drawing coordinates through that fit: points take scale and
 * offset, lengths the scale alone.
 */
#include "icons/icon_fitting.h"

#include <algorithm>
#include <cmath>

std::optional<IconFit> fitIcon(const VectorIcon* icon, IconRect target) {
    const int targetWidth = target.right - target.left;
    const int targetHeight = target.bottom - target.top;
    if (!icon || targetWidth < 1 || targetHeight < 1) return std::nullopt;
    // The negated comparison also refuses a NaN size before it reaches the divisions below.
    if (!(icon->width > 0) || !(icon->height > 0)) return std::nullopt;
    IconFit fit;
    fit.scale = std::min(static_cast<double>(targetHeight) / icon->height, static_cast<double>(targetWidth) / icon->width);
    fit.width = static_cast<int>(std::max(1L, std::lround(icon->width * fit.scale)));
    // A flat drawing could round to nothing: 100 by 1 units in a 20 by 20 target gives scale 0.2
    // and height 0.2, held at 1.
    fit.height = static_cast<int>(std::max(1L, std::lround(icon->height * fit.scale)));
    fit.offsetX = target.left + (targetWidth - fit.width) / 2;
    fit.offsetY = target.top + (targetHeight - fit.height) / 2;
    return fit;
}

IconPoint mapPoint(const IconFit& fit, IconPoint point) {
    return {static_cast<float>(point.x * fit.scale + fit.offsetX), static_cast<float>(point.y * fit.scale + fit.offsetY)};
}

float mapLength(const IconFit& fit, float length) { return static_cast<float>(length * fit.scale); }

std::array<CornerArc, 4> roundedRectangleCorners(const IconFit& fit, const VectorShape& rectangle) {
    const IconPoint corner = mapPoint(fit, {rectangle.x, rectangle.y});
    const float width = mapLength(fit, rectangle.width);
    const float height = mapLength(fit, rectangle.height);
    // An arc's box spans the whole ellipse, hence twice the radius.
    const float dx = 2 * mapLength(fit, rectangle.radiusX);
    const float dy = 2 * mapLength(fit, rectangle.radiusY);
    const float right = corner.x + width - dx;
    const float bottom = corner.y + height - dy;
    return {{
        {corner.x, corner.y, dx, dy, 180},
        {right, corner.y, dx, dy, 270},
        {right, bottom, dx, dy, 0},
        {corner.x, bottom, dx, dy, 90},
    }};
}
