// Plain rectangles and the DIP rule of the front end, so that layout and
// placement are functions of values and can be tested without a window.
#pragma once

#include <cstdint>

struct Rect {
    int left = 0;
    int top = 0;
    int right = 0;
    int bottom = 0;

    int width() const { return right - left; }
    int height() const { return bottom - top; }
    bool empty() const { return right <= left || bottom <= top; }
    bool contains(int x, int y) const { return x >= left && x < right && y >= top && y < bottom; }
    bool operator==(const Rect&) const = default;
};

struct Point {
    int x = 0;
    int y = 0;
    bool operator==(const Point&) const = default;
};

// number * numerator / denominator rounded to nearest, halves away from zero,
// with a 64-bit intermediate; -1 for a zero denominator (the platform's MulDiv).
int mulDiv(int number, int numerator, int denominator);

// n DIP at dpi: mulDiv(n, dpi, 96).
inline int dip(int n, int dpi) { return mulDiv(n, dpi, 96); }

// The DPI to scale with: the window's, else the stored one, else 96.
inline int effectiveDpi(int windowDpi, int storedDpi) {
    return windowDpi > 0 ? windowDpi : (storedDpi > 0 ? storedDpi : 96);
}
