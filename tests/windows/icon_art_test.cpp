// The icons we ship, as the build places them beside the executables: found
// by loadIconSet, and drawn in their colours where their shapes are. With
// KESTRION_ICON_SHEET set to a file name, the sheet of every icon is saved
// there as a BMP (scripts/render-icon-sheet makes docs/icons.png of it).
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "icons/icon_accent.h"
#include "icons/icon_set.h"
#include "icons/win32/draw_vector_icon.h"
#include "tests/windows/icon_bitmap.h"

namespace {

constexpr IconColor white = iconRgb(0xFF, 0xFF, 0xFF);
constexpr IconColor grey = iconRgb(0x4A, 0x4F, 0x59);  // every normal picture
// Passed to iconAccentColor as the fallback, and also the colour expected of the logo's badge.
constexpr IconColor defaultAccent = iconRgb(0x78, 0x56, 0xFF);

struct Point {
    int x;
    int y;
};

// Per category, at 48 px: two points on shapes and one inside where nothing is drawn.
struct CategoryArt {
    // Used only in failure messages.
    const char* name;
    // Expected both as the result of iconAccentColor and as the pixel colour of the active
    // picture.
    IconColor accent;
    Point shapes[2];
    Point empty;
};

// The rows must keep the order of slots.categoryIcons, since the tests use one index for both. For
// Video, the pixels at (24, 10) and (24, 24) must carry the picture's colour, while (24, 33) must
// still show the background.
const CategoryArt categoryArt[categoryIconCount] = {
    {"Video", iconRgb(0xE5, 0x48, 0x4D), {{24, 10}, {24, 24}}, {24, 33}},
    {"Audio", iconRgb(0xD6, 0x40, 0x9F), {{18, 22}, {14, 34}}, {30, 40}},
    {"Compressed", iconRgb(0xA8, 0x6A, 0x2C), {{9, 24}, {24, 33}}, {30, 14}},
    {"Document", iconRgb(0x3E, 0x63, 0xDD), {{10, 28}, {24, 25}}, {24, 36}},
    {"Executable", iconRgb(0x12, 0xA5, 0x94), {{6, 28}, {24, 17}}, {36, 24}},
    {"Folder", iconRgb(0xE0, 0x9A, 0x12), {{24, 40}, {24, 21}}, {24, 30}},
    {"Image", iconRgb(0x30, 0xA4, 0x6C), {{17, 19}, {6, 24}}, {36, 16}},
};

class ShippedIcons : public GdiplusTest {
protected:
    // Each test loads the icons afresh into the slots that iconSlots() returns. TearDown frees
    // them while GDI+ is still running, as the suite shuts it down only after its last test.
    void SetUp() override { loadIconSet(); }
    void TearDown() override { freeIconSet(iconSlots()); }

    // Draws the icon on a fresh 48 by 48 bitmap, so the points of the table are pixel coordinates
    // as they stand. Without an override the picture keeps its own colours; with one, the same
    // colour is passed for both colour arguments. The empty point guards against a picture that
    // comes out as a filled block, which would pass every check on the shapes.
    static void expectDrawn(const VectorIcon* icon, std::optional<IconColor> override, IconColor background,
                            std::initializer_list<Point> shapes, IconColor color, Point empty, const char* what) {
        IconBitmap bitmap(48, 48, background);
        drawVectorIcon(bitmap.dc(), RECT{0, 0, 48, 48}, icon, override, override);
        for (const Point& point : shapes) {
            EXPECT_TRUE(nearColor(bitmap.pixel(point.x, point.y), color)) << what << " at " << point.x << ',' << point.y;
        }
        EXPECT_TRUE(nearColor(bitmap.pixel(empty.x, empty.y), background)) << what << " empty at " << empty.x;
    }
};

}  // namespace

TEST_F(ShippedIcons, LoadIconSetFindsEveryPictureBesideTheExecutable) {
    const IconSlots& slots = iconSlots();
    EXPECT_TRUE(slots.logoIconLoaded);
    // Slot 0 is the computer picture and slot 1 the folder, as the drawing test below labels them.
    EXPECT_TRUE(slots.folderButtonIconLoaded[0]);
    EXPECT_TRUE(slots.folderButtonIconLoaded[1]);
    for (size_t i = 0; i < categoryIconCount; ++i) EXPECT_TRUE(slots.categoryIconLoaded[i]) << categoryArt[i].name;
}

TEST_F(ShippedIcons, CategoryPicturesDrawInTheirColours) {
    const IconSlots& slots = iconSlots();
    for (size_t i = 0; i < categoryIconCount; ++i) {
        const CategoryArt& art = categoryArt[i];
        const CategoryIconPair& pair = slots.categoryIcons[i];
        // Stops the test here, because the lines below dereference both pictures.
        ASSERT_TRUE(pair.normal && pair.active) << art.name;
        // The window takes the selected button's colour from the active picture.
        EXPECT_EQ(iconAccentColor(*pair.active, defaultAccent), art.accent) << art.name;
        // Both pictures of a pair are checked at the same points, so their shapes must agree there
        // and only the colour may differ.
        expectDrawn(pair.normal.get(), std::nullopt, white, {art.shapes[0], art.shapes[1]}, grey, art.empty, art.name);
        expectDrawn(pair.active.get(), std::nullopt, white, {art.shapes[0], art.shapes[1]}, art.accent, art.empty,
                    art.name);
        // Selected: the active picture in white on its accent.
        expectDrawn(pair.active.get(), white, art.accent, {art.shapes[0], art.shapes[1]}, white, art.empty, art.name);
    }
}

// The logo is checked pixel by pixel because it has two colours, a white lens on a coloured badge,
// while expectDrawn takes a single one. The folder button is checked at the same points as the
// Folder category.
TEST_F(ShippedIcons, LogoAndFolderButtonsDrawInTheirColours) {
    const IconSlots& slots = iconSlots();
    IconBitmap logo(48, 48, white);
    drawVectorIcon(logo.dc(), RECT{0, 0, 48, 48}, slots.logoIcon.get(), std::nullopt, std::nullopt);
    EXPECT_TRUE(nearColor(logo.pixel(12, 6), defaultAccent));  // the badge
    EXPECT_TRUE(nearColor(logo.pixel(11, 21), white));         // the lens
    EXPECT_TRUE(nearColor(logo.pixel(31, 32), white));         // its handle
    EXPECT_TRUE(nearColor(logo.pixel(0, 0), white));           // outside the rounded corner

    expectDrawn(slots.folderButtonIcons[0].get(), std::nullopt, white, {{24, 8}, {24, 36}}, grey, {24, 24}, "computer");
    expectDrawn(slots.folderButtonIcons[1].get(), std::nullopt, white, {{24, 40}, {24, 21}}, grey, {24, 30}, "folder");
}

namespace {

// Wine's GDI+ does not anti-alias on a device context, so the sheet is drawn
// at four times its size; scaling it down gives the smoothing Windows shows.
constexpr int zoom = 4;
// The layout constants are already multiplied by zoom, so they are sheet pixels: labels take 480,
// a cell 320 and the header 120.
constexpr int labelWidth = 120 * zoom;
constexpr int cellSize = 80 * zoom;
constexpr int headerHeight = 30 * zoom;
constexpr IconColor unselectedHighlight = iconRgb(0xE8, 0xE8, 0xE8);
constexpr IconColor textColor = iconRgb(0x40, 0x40, 0x40);

// The rectangle is taken by value because DrawTextW wants a pointer it may write through.
// DT_VCENTER works only together with DT_SINGLELINE, and the length -1 means the text ends at its
// null.
void drawText(HDC dc, RECT rect, const wchar_t* text, UINT format) {
    DrawTextW(dc, text, -1, &rect, format | DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX);
}

// One icon at size px on a rounded tile of the given colour, centred in a
// cell; returns the icon's rectangle.
RECT drawTile(HDC dc, int column, int row, int size, const VectorIcon* icon, IconColor tile,
              std::optional<IconColor> override) {
    const int margin = 4 * zoom;
    // The tile is the icon plus a margin on both sides, and half of what is left of the cell goes
    // before it. A 24 px icon in column 0 is 96 wide, its tile 128, so left is 480 + (320 - 128) /
    // 2 = 576 and the icon itself starts at 592.
    const int left = labelWidth + column * cellSize + (cellSize - size * zoom - 2 * margin) / 2;
    const int top = headerHeight + row * cellSize + (cellSize - size * zoom - 2 * margin) / 2;
    HBRUSH brush = CreateSolidBrush(tile);
    // RoundRect outlines with the current pen, so a pen of the tile's colour keeps a black border
    // away.
    HPEN pen = CreatePen(PS_SOLID, 1, tile);
    const HGDIOBJ oldBrush = SelectObject(dc, brush);
    const HGDIOBJ oldPen = SelectObject(dc, pen);
    RoundRect(dc, left, top, left + size * zoom + 2 * margin, top + size * zoom + 2 * margin, 8 * zoom, 8 * zoom);
    // The old objects go back first, since a brush or pen must not be deleted while it is selected
    // into a device context.
    SelectObject(dc, oldBrush);
    SelectObject(dc, oldPen);
    DeleteObject(brush);
    DeleteObject(pen);
    const RECT target{left + margin, top + margin, left + margin + size * zoom, top + margin + size * zoom};
    drawVectorIcon(dc, target, icon, override, override);
    return target;
}

}  // namespace

TEST_F(ShippedIcons, SheetOfEveryIcon) {
    const IconSlots& slots = iconSlots();
    // Three single icons and seven categories make ten rows, so the sheet is 2432 by 3352 pixels,
    // with a strip of 32 at the right and the bottom.
    const int rows = 3 + static_cast<int>(categoryIconCount);
    const int width = labelWidth + 6 * cellSize + 8 * zoom;
    const int height = headerHeight + rows * cellSize + 8 * zoom;
    IconBitmap sheet(width, height, white);
    HDC dc = sheet.dc();
    // A negative height asks for the height of the characters rather than of the line cell, here
    // 52 sheet pixels.
    HFONT font = CreateFontW(-13 * zoom, 0, 0, 0, FW_NORMAL, 0, 0, 0, DEFAULT_CHARSET, 0, 0, 0, 0, L"Tahoma");
    const HGDIOBJ oldFont = SelectObject(dc, font);
    // Otherwise each label would be painted on a box of the background colour.
    SetBkMode(dc, TRANSPARENT);
    SetTextColor(dc, textColor);

    const wchar_t* columns[] = {L"24 px", L"48 px", L"active 24", L"active 48", L"selected 24", L"selected 48"};
    for (int column = 0; column < 6; ++column) {
        const int left = labelWidth + column * cellSize;
        drawText(dc, RECT{left, 0, left + cellSize, headerHeight}, columns[column], DT_CENTER);
    }
    // There must be one name for each row: the three single icons first, in the order of the array
    // single, then the categories in the order of categoryArt.
    const wchar_t* rowNames[] = {L"Logo",     L"Computer",   L"Search folder", L"Video", L"Audio",
                                 L"Compressed", L"Document", L"Executable",   L"Folder", L"Image"};
    for (int row = 0; row < rows; ++row) {
        const int top = headerHeight + row * cellSize;
        drawText(dc, RECT{12 * zoom, top, labelWidth, top + cellSize}, rowNames[row], DT_LEFT);
    }

    const VectorIcon* single[3] = {slots.logoIcon.get(), slots.folderButtonIcons[0].get(),
                                   slots.folderButtonIcons[1].get()};
    // These icons have no active picture, so their last four columns stay blank.
    for (int row = 0; row < 3; ++row) {
        drawTile(dc, 0, row, 24, single[row], white, std::nullopt);
        drawTile(dc, 1, row, 48, single[row], white, std::nullopt);
    }
    RECT selectedVideo{};
    for (size_t i = 0; i < categoryIconCount; ++i) {
        const int row = 3 + static_cast<int>(i);
        const CategoryIconPair& pair = slots.categoryIcons[i];
        // A missing active picture falls back to the default accent instead of being dereferenced,
        // as this test does not assert that the pictures were loaded.
        const IconColor accent = pair.active ? iconAccentColor(*pair.active, defaultAccent) : defaultAccent;
        drawTile(dc, 0, row, 24, pair.normal.get(), unselectedHighlight, std::nullopt);
        drawTile(dc, 1, row, 48, pair.normal.get(), unselectedHighlight, std::nullopt);
        drawTile(dc, 2, row, 24, pair.active.get(), white, std::nullopt);
        drawTile(dc, 3, row, 48, pair.active.get(), white, std::nullopt);
        // The selected look is the active picture drawn all in white on a tile of its own accent.
        drawTile(dc, 4, row, 24, pair.active.get(), accent, white);
        const RECT selected = drawTile(dc, 5, row, 48, pair.active.get(), accent, white);
        // Keeps where the 48 px selected Video icon landed, for the pixel check after the loop.
        if (i == 0) selectedVideo = selected;
    }
    SelectObject(dc, oldFont);
    DeleteObject(font);

    // The selected Video tile shows white on red, at the points of the 48 px check.
    const Point edge = categoryArt[0].shapes[0];
    const Point empty = categoryArt[0].empty;
    // The points are for 48 px and the icon is drawn at 192, so each is scaled by zoom: (24, 10)
    // lies 96 right of and 40 below the icon's corner.
    EXPECT_TRUE(nearColor(sheet.pixel(selectedVideo.left + edge.x * zoom, selectedVideo.top + edge.y * zoom), white));
    EXPECT_TRUE(nearColor(sheet.pixel(selectedVideo.left + empty.x * zoom, selectedVideo.top + empty.y * zoom),
                          categoryArt[0].accent));

    // The drawing and its check run every time; only the saving depends on the variable.
    if (const char* path = std::getenv("KESTRION_ICON_SHEET")) {
        EXPECT_TRUE(sheet.saveBmp(path)) << path;
    }
}
