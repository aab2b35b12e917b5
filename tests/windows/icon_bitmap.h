// A drawing surface for icon tests: a 32-bit bitmap in a memory device
// context, its pixels readable, savable as a BMP file; and a fixture that
// starts GDI+ as the application does.
#pragma once

#include <windows.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "icons/vector_icon.h"

class IconBitmap {
public:
    IconBitmap(int width, int height, IconColor background);
    ~IconBitmap();
    IconBitmap(const IconBitmap&) = delete;
    IconBitmap& operator=(const IconBitmap&) = delete;

    HDC dc() const { return dc_; }
    void fill(RECT rect, IconColor color);
    IconColor pixel(int x, int y) const;
    bool saveBmp(const std::string& path) const;

private:
    int width_;
    int height_;
    HDC dc_ = nullptr;
    HBITMAP bitmap_ = nullptr;
    HGDIOBJ previous_ = nullptr;
    uint32_t* bits_ = nullptr;
};

// Anti-aliasing leaves a pixel inside a shape at its colour, give or take a little.
::testing::AssertionResult nearColor(IconColor actual, IconColor expected);

class GdiplusTest : public ::testing::Test {
protected:
    static void SetUpTestSuite();
    static void TearDownTestSuite();

private:
    static ULONG_PTR token_;
};
