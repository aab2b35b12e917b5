/*
 * Gives the icon tests a bitmap that GDI draws on and the test reads back directly from memory.
 * The constructor selects a 32-bit DIB section into a memory device context and fills it with the
 * background; pixel and saveBmp then read the same memory, flushing GDI first. nearColor compares
 * the colours with some tolerance, and GdiplusTest keeps GDI+ running around each suite that
 * draws.
 */
#include "tests/windows/icon_bitmap.h"

// WIN32_LEAN_AND_MEAN leaves out what the GDI+ headers need from objidl.h.
#include <objidl.h>
#include <gdiplus.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>

IconBitmap::IconBitmap(int width, int height, IconColor background) : width_(width), height_(height) {
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof(info.bmiHeader);
    info.bmiHeader.biWidth = width;
    info.bmiHeader.biHeight = -height;  // top-down
    info.bmiHeader.biPlanes = 1;
    // At 32 bits a row has no padding, so a pixel's index is simply y * width + x.
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    dc_ = CreateCompatibleDC(nullptr);
    bitmap_ = CreateDIBSection(dc_, &info, DIB_RGB_COLORS, reinterpret_cast<void**>(&bits_), nullptr, 0);
    previous_ = SelectObject(dc_, bitmap_);
    fill({0, 0, width, height}, background);
}

IconBitmap::~IconBitmap() {
    // The bitmap can be deleted only once it is out of the device context; its pixel memory goes
    // with it.
    SelectObject(dc_, previous_);
    DeleteObject(bitmap_);
    DeleteDC(dc_);
}

void IconBitmap::fill(RECT rect, IconColor color) {
    HBRUSH brush = CreateSolidBrush(color);
    FillRect(dc_, &rect, brush);
    DeleteObject(brush);
}

IconColor IconBitmap::pixel(int x, int y) const {
    // GDI may still hold drawing calls in its batch, and reading the memory directly would miss
    // them.
    GdiFlush();
    const uint32_t bgra = bits_[y * width_ + x];
    return iconRgb((bgra >> 16) & 0xFF, (bgra >> 8) & 0xFF, bgra & 0xFF);
}

bool IconBitmap::saveBmp(const std::string& path) const {
    GdiFlush();
    // BMP rows are padded to a multiple of four bytes: 5 pixels take 15 bytes, stored as 16.
    const int rowBytes = (width_ * 3 + 3) & ~3;
    BITMAPINFOHEADER header{};
    header.biSize = sizeof(header);
    header.biWidth = width_;
    header.biHeight = height_;  // bottom-up, as every image tool reads it
    header.biPlanes = 1;
    header.biBitCount = 24;
    header.biSizeImage = static_cast<DWORD>(rowBytes * height_);
    BITMAPFILEHEADER file{};
    file.bfType = 0x4D42;
    file.bfOffBits = sizeof(file) + sizeof(header);
    file.bfSize = file.bfOffBits + header.biSizeImage;
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(&file), sizeof(file));
    out.write(reinterpret_cast<const char*>(&header), sizeof(header));
    std::string row(static_cast<size_t>(rowBytes), '\0');
    // A positive height means the last row comes first in the file. The padding stays zero, since
    // only the pixel bytes of row are overwritten.
    for (int y = height_ - 1; y >= 0; --y) {
        for (int x = 0; x < width_; ++x) {
            const uint32_t bgra = bits_[y * width_ + x];
            row[x * 3] = static_cast<char>(bgra & 0xFF);
            row[x * 3 + 1] = static_cast<char>((bgra >> 8) & 0xFF);
            row[x * 3 + 2] = static_cast<char>((bgra >> 16) & 0xFF);
        }
        out.write(row.data(), rowBytes);
    }
    // A failed open or write leaves the stream in a failed state, so one check here covers them
    // all.
    return static_cast<bool>(out);
}

::testing::AssertionResult nearColor(IconColor actual, IconColor expected) {
    // Each channel may differ by up to 12: 0x4A against 0x56 passes, against 0x57 fails.
    for (int shift = 0; shift < 24; shift += 8) {
        if (std::abs(static_cast<int>((actual >> shift) & 0xFF) - static_cast<int>((expected >> shift) & 0xFF)) > 12) {
            char text[64];
            std::snprintf(text, sizeof text, "pixel #%06X (BGR), expected #%06X", actual, expected);
            return ::testing::AssertionFailure() << text;
        }
    }
    return ::testing::AssertionSuccess();
}

// Static because the suite-level setup and teardown, which have no test object, share it.
ULONG_PTR GdiplusTest::token_ = 0;

void GdiplusTest::SetUpTestSuite() {
    Gdiplus::GdiplusStartupInput input;
    ASSERT_EQ(Gdiplus::GdiplusStartup(&token_, &input, nullptr), Gdiplus::Ok);
}

void GdiplusTest::TearDownTestSuite() { Gdiplus::GdiplusShutdown(token_); }
