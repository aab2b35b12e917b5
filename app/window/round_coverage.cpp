/*
 * Estimates the coverage by counting how many of 16 points spread over the pixel lie inside the
 * rounded rectangle.
 */
#include "app/window/round_coverage.h"

#include <algorithm>

int roundRectCoverage(int width, int height, int radius, int x, int y) {
    if (x < 0 || y < 0 || x >= width || y >= height) return 0;
    // At most half the shorter side, so that opposite corners cannot overlap.
    const double r = std::clamp(radius, 0, std::min(width, height) / 2);
    constexpr int samples = 4;
    int inside = 0;
    for (int sy = 0; sy < samples; ++sy) {
        for (int sx = 0; sx < samples; ++sx) {
            const double px = x + (sx + 0.5) / samples, py = y + (sy + 0.5) / samples;
            // The distance past the nearest corner's centre, on each axis.
            const double dx = std::max({r - px, px - (width - r), 0.0});
            const double dy = std::max({r - py, py - (height - r), 0.0});
            if (dx * dx + dy * dy <= r * r) ++inside;
        }
    }
    // 12 points inside give 12 * 255 / 16 = 191.
    return inside * 255 / (samples * samples);
}
