// How much of a pixel a filled rounded rectangle covers, so that its curves
// are blended into the background instead of stepped: the painter needs no
// anti-aliasing of the platform's.
#pragma once

#include "app/window/geometry.h"

// 0 (outside) to 255 (inside) for the pixel at (x, y), for a rectangle of
// the given size at (0, 0) with corners of radius pixels; sampled 4 x 4.
int roundRectCoverage(int width, int height, int radius, int x, int y);

// c1 over c2 at coverage 0-255, one 8-bit channel.
inline int blendChannel(int c1, int c2, int coverage) { return (c1 * coverage + c2 * (255 - coverage) + 127) / 255; }
