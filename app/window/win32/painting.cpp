// Painting of the search window: the body, panels, search outline, category
// highlights, footer, the owner-drawn buttons and the control colours.
#include <windows.h>
#include <objidl.h>

#include <algorithm>
using std::max;
using std::min;
#include <gdiplus.h>

#include "app/main/win32/wide_text.h"
#include "app/window/round_coverage.h"
#include "app/window/win32/icon_calls.h"
#include "app/window/win32/palette.h"
#include "app/window/win32/search_window.h"

namespace {

// Paints the window body in one pass and each owner-drawn button on request, using GDI for plain
// shapes and GDI+ for the joined segments. paintWindow brackets paintWindowInto with BeginPaint
// and EndPaint, while drawOwnerItem picks a button painter by control id. The painters read the
// layout, fonts, hot button and selections from the SearchWindow. Each button painter fills its
// whole rectangle first, then draws the shape and text, and the focus cue last so that nothing
// covers it. controlColor supplies text colours and background brushes for controls that paint
// themselves.
RECT toRECT(const Rect& r) { return RECT{r.left, r.top, r.right, r.bottom}; }

// FillRect leaves out the right and bottom edge, so rectangles that share an edge value meet
// without overlapping. If the brush cannot be made, the area keeps its old pixels.
void fillSolid(HDC dc, const RECT& area, COLORREF colour) {
    if (HBRUSH brush = CreateSolidBrush(colour)) {
        FillRect(dc, &area, brush);
        DeleteObject(brush);
    }
}

// RoundRect filled with fill and outlined by a 1-pixel pen (none when penColour is empty).
void roundRect(HDC dc, const RECT& r, COLORREF fill, std::optional<COLORREF> penColour, int ellipse) {
    // A brush or pen that could not be made is replaced by a stock null one. The shape then loses
    // its fill or outline instead of picking up whatever object the DC happens to hold.
    HBRUSH brush = CreateSolidBrush(fill);
    HPEN pen = penColour ? CreatePen(PS_SOLID, 1, *penColour) : nullptr;
    HGDIOBJ oldBrush = SelectObject(dc, brush ? static_cast<HGDIOBJ>(brush) : GetStockObject(NULL_BRUSH));
    HGDIOBJ oldPen = SelectObject(dc, pen ? static_cast<HGDIOBJ>(pen) : GetStockObject(NULL_PEN));
    // Without a pen RoundRect leaves the right and bottom edge out; draw one pixel more.
    const int extra = pen ? 0 : 1;
    RoundRect(dc, r.left, r.top, r.right + extra, r.bottom + extra, ellipse, ellipse);
    // The old objects go back before the deletes, because a pen or brush still selected into a DC
    // must not be deleted.
    SelectObject(dc, oldPen);
    SelectObject(dc, oldBrush);
    if (pen) DeleteObject(pen);
    if (brush) DeleteObject(brush);
}

// The null brush leaves the interior alone, so this can go over a finished picture, as
// paintWindowInto does in its last step.
void roundRectOutline(HDC dc, const RECT& r, COLORREF colour, int ellipse) {
    HPEN pen = CreatePen(PS_SOLID, 1, colour);
    if (!pen) return;
    HGDIOBJ oldPen = SelectObject(dc, pen);
    HGDIOBJ oldBrush = SelectObject(dc, GetStockObject(NULL_BRUSH));
    RoundRect(dc, r.left, r.top, r.right, r.bottom, ellipse, ellipse);
    SelectObject(dc, oldBrush);
    SelectObject(dc, oldPen);
    DeleteObject(pen);
}

// DT_NOPREFIX shows an ampersand as itself, and text too wide for the rectangle ends in an
// ellipsis. Only the font is restored: the DC keeps the new text colour and transparent mode.
void drawCenteredText(HDC dc, const RECT& r, const wchar_t* text, HFONT font, COLORREF colour) {
    HGDIOBJ previous = font ? SelectObject(dc, font) : nullptr;
    SetBkMode(dc, TRANSPARENT);
    SetTextColor(dc, colour);
    RECT area = r;
    DrawTextW(dc, text, -1, &area, DT_SINGLELINE | DT_CENTER | DT_VCENTER | DT_NOPREFIX | DT_END_ELLIPSIS);
    if (previous) SelectObject(dc, previous);
}

// Two sources count as hot: the system's own flag and the button recorded in hotButton. The null
// test keeps an unset hotButton from matching an item that has no window.
bool isHot(const SearchWindow& w, const DRAWITEMSTRUCT& item) {
    return (item.itemState & ODS_HOTLIGHT) || (w.hotButton && w.hotButton == item.hwndItem);
}

// The keyboard focus, shown only once the keyboard has been used (the
// system clears ODS_NOFOCUSRECT then): an accent outline inside the item.
void drawFocusCue(SearchWindow& w, const DRAWITEMSTRUCT& item) {
    if (!(item.itemState & ODS_FOCUS) || (item.itemState & ODS_NOFOCUSRECT)) return;
    RECT r = item.rcItem;
    InflateRect(&r, -scaled(w, 2), -scaled(w, 2));
    HPEN pen = CreatePen(PS_SOLID, std::max(1, scaled(w, 1)), palette::accent);
    if (!pen) return;
    HGDIOBJ oldPen = SelectObject(item.hDC, pen);
    // With a null brush the button face and text drawn before the cue stay visible inside it.
    HGDIOBJ oldBrush = SelectObject(item.hDC, GetStockObject(NULL_BRUSH));
    RoundRect(item.hDC, r.left, r.top, r.right, r.bottom, scaled(w, 6), scaled(w, 6));
    SelectObject(item.hDC, oldBrush);
    SelectObject(item.hDC, oldPen);
    DeleteObject(pen);
}

// The first font that exists, in order of preference: a font whose creation
// failed falls back to the next listed one, so text never drops to the DC's
// bitmap font.
HFONT firstFont(std::initializer_list<HFONT> fonts) {
    for (HFONT font : fonts) {
        if (font) return font;
    }
    return nullptr;
}

// COLORREF keeps red in its lowest byte while ARGB keeps blue there, so the channels have to be
// moved one by one. For example palette::accent, 0x00FF5678 as a COLORREF, becomes 0xFF7856FF.
Gdiplus::ARGB opaque(COLORREF colour) {
    return 0xFF000000u | (static_cast<Gdiplus::ARGB>(GetRValue(colour)) << 16) |
           (static_cast<Gdiplus::ARGB>(GetGValue(colour)) << 8) | GetBValue(colour);
}

// A filled rounded rectangle on a plain background with its curves blended
// into it: GDI's RoundRect steps them, which shows at high DPI.
void smoothRoundRect(HDC dc, const RECT& r, COLORREF fill, COLORREF background, int radius) {
    const int width = r.right - r.left, height = r.bottom - r.top;
    if (width <= 0 || height <= 0) return;
    // Half the shorter side is the largest radius at which opposite corners do not overlap: 20 by
    // 10 pixels with radius 8 gives 5. The early return above keeps the upper bound from going
    // below zero, which std::clamp requires.
    radius = std::clamp(radius, 0, std::min(width, height) / 2);
    // The straight parts in one fill, the corner squares pixel by pixel.
    fillSolid(dc, RECT{r.left + radius, r.top, r.right - radius, r.bottom}, fill);
    // This band spans the full width between the corner rows. With the upright band before it, it
    // forms a cross that leaves only four squares of radius by radius pixels.
    fillSolid(dc, RECT{r.left, r.top + radius, r.right, r.bottom - radius}, fill);
    for (int y = 0; y < height; ++y) {
        // Rows and columns covered by the cross are passed over. At 24 by 24 pixels with radius 3,
        // only x and y values of 0 to 2 and 21 to 23 remain, 36 pixels in all.
        if (y >= radius && y < height - radius) continue;
        for (int x = 0; x < width; ++x) {
            if (x >= radius && x < width - radius) continue;
            // Edge pixels are mixed with the background argument, not with what the DC holds, so
            // the caller must pass the colour already painted underneath. Pixels with no coverage
            // are left untouched and also rely on that colour being there.
            const int c = roundRectCoverage(width, height, radius, x, y);
            if (c == 0) continue;
            SetPixelV(dc, r.left + x, r.top + y,
                      RGB(blendChannel(GetRValue(fill), GetRValue(background), c),
                          blendChannel(GetGValue(fill), GetGValue(background), c),
                          blendChannel(GetBValue(fill), GetBValue(background), c)));
        }
    }
}

void drawClearButton(SearchWindow& w, const DRAWITEMSTRUCT& item) {
    HDC dc = item.hDC;
    fillSolid(dc, item.rcItem, palette::white);
    RECT r = item.rcItem;
    const int inset = scaled(w, 2);
    InflateRect(&r, -inset, -inset);
    // Pressed is tested before hot, since a button being pressed is normally under the pointer
    // too. At rest the face is white on white, so only the cross shows.
    const COLORREF fill = (item.itemState & ODS_SELECTED) ? palette::pressedGrey
                          : isHot(w, item)                ? palette::hover
                                                          : palette::white;
    roundRect(dc, r, fill, std::nullopt, scaled(w, 10));
    drawCenteredText(dc, item.rcItem, L"\u00D7", w.mainFont, palette::mutedText);
    drawFocusCue(w, item);
}

void drawScopeButton(SearchWindow& w, const DRAWITEMSTRUCT& item) {
    HDC dc = item.hDC;
    fillSolid(dc, item.rcItem, palette::white);
    RECT r = item.rcItem;
    InflateRect(&r, -1, -1);
    // Hover also outlines the button in the accent: #FAFAFA alone is barely seen on white.
    // The active scope is marked as a selected detail is: the whole
    // computer while no folder is set, else the folder.
    const int slot = item.CtlID == IDC_COMPUTER_BUTTON ? 0 : 1;
    // Exactly one of the two buttons is active. With an empty scopeFolder slot 0 gives false !=
    // true, which is active, and slot 1 gives true != true, which is not; a set folder swaps the
    // two.
    const bool active = (slot == 1) != w.scopeFolder.empty();
    const COLORREF outline = (item.itemState & ODS_SELECTED) ? palette::pressedOutline
                             : isHot(w, item) || active      ? palette::accent
                                                             : palette::outline;
    // Active outranks hover in the fill, while in the outline pressed outranks both. An active
    // button being pressed therefore keeps its tint and changes only its border.
    const COLORREF fill = active ? palette::selectedSegment : isHot(w, item) ? palette::hover : palette::white;
    roundRect(dc, r, fill, outline, scaled(w, 6));
    const RECT& box = item.rcItem;
    // The icon stands at a fixed 8 DIP from the left edge and does not move with the text. Without
    // an icon the text still keeps its place.
    if (const VectorIcon* icon = folderButtonIcon(slot)) {
        const RECT iconArea{box.left + scaled(w, 8), box.top + scaled(w, 4), box.left + scaled(w, 24),
                            box.bottom - scaled(w, 4)};
        drawVectorIcon(dc, iconArea, icon, std::nullopt, std::nullopt);
    }
    wchar_t text[64] = {};
    GetWindowTextW(item.hwndItem, text, 64);
    // The font must be in the DC before the text is measured, because the extent depends on it and
    // the drawing below uses the same font.
    HGDIOBJ previous = w.mainFont ? SelectObject(dc, w.mainFont) : nullptr;
    SIZE size{};
    GetTextExtentPoint32W(dc, text, lstrlenW(text), &size);
    // With one pixel per DIP, a 120 pixel button and 60 pixels of text give (120 - 60 - 8 - 16) /
    // 2 = 18, so the text begins 18 + 24 = 42 pixels in. When the text is too wide, the lower
    // bound of 0 keeps it from starting less than 24 pixels in.
    const int width = box.right - box.left;
    // The text stands as if a 16 DIP icon and an 8 DIP gap came before it.
    const int start = box.left + std::max(0, (width - static_cast<int>(size.cx) - scaled(w, 8) - scaled(w, 16)) / 2);
    RECT textArea{start + scaled(w, 16) + scaled(w, 8), box.top, 0, box.bottom};
    textArea.right = textArea.left + size.cx;
    SetBkMode(dc, TRANSPARENT);
    SetTextColor(dc, active ? palette::accent : palette::text);
    DrawTextW(dc, text, -1, &textArea, DT_SINGLELINE | DT_VCENTER | DT_END_ELLIPSIS);
    if (previous) SelectObject(dc, previous);
    drawFocusCue(w, item);
}

// The index must lie within categorySelected; drawOwnerItem checks the range before it calls. A
// selected label and a hot one look the same here, as the selection colour itself is painted
// behind the icon by paintWindowInto.
void drawCategoryLabel(SearchWindow& w, const DRAWITEMSTRUCT& item, int index) {
    fillSolid(item.hDC, item.rcItem, palette::panel);
    wchar_t text[64] = {};
    GetWindowTextW(item.hwndItem, text, 64);
    // One fitted font for every label: none is set smaller than its neighbours.
    const HFONT font = firstFont({w.categoryFont, w.mainFont});
    const bool strong = w.categorySelected[index] || isHot(w, item);
    drawCenteredText(item.hDC, item.rcItem, text, font, strong ? palette::text : palette::mutedText);
    drawFocusCue(w, item);
}

// The kinds form one strip: the first segment is rounded on the left, the last on the right, and
// each one after the first has a divider at its left edge.
void drawDetailButton(SearchWindow& w, const DRAWITEMSTRUCT& item, int kind) {
    fillSolid(item.hDC, item.rcItem, palette::panel);
    RECT segment = item.rcItem;
    segment.top += 1;
    segment.bottom -= 1;
    // Only the outer ends of the strip give up a pixel at the side. The inner edges keep the full
    // item width so that neighbouring segments can meet.
    if (kind == 0) segment.left += 1;
    if (kind == detailKindCount - 1) segment.right -= 1;
    const bool selected = kind == w.detailKind;
    const COLORREF fill = selected ? palette::selectedSegment : isHot(w, item) ? palette::hover : palette::panel;
    drawSegment(item.hDC, segment, fill, scaled(w, 6), kind == 0, kind == detailKindCount - 1, kind > 0);
    wchar_t text[64] = {};
    GetWindowTextW(item.hwndItem, text, 64);
    drawCenteredText(item.hDC, item.rcItem, text, firstFont({w.buttonFont, w.secondaryFont, w.mainFont}),
                     selected ? palette::accent : palette::text);
    drawFocusCue(w, item);
}

void drawReindexButton(SearchWindow& w, const DRAWITEMSTRUCT& item) {
    fillSolid(item.hDC, item.rcItem, palette::panel);
    RECT segment = item.rcItem;
    segment.top += 1;
    segment.bottom -= 1;
    const bool disabled = item.itemState & ODS_DISABLED;
    const bool pressed = item.itemState & ODS_SELECTED;
    // Disabled comes first, so a disabled button shows neither press nor hover. The text colour
    // below follows the same order.
    const COLORREF fill = disabled                          ? palette::pressedGrey
                          : pressed                         ? palette::selectedSegment
                          : isHot(w, item)                  ? palette::hover
                                                            : palette::panel;
    // This button stands alone, so both ends are rounded and there is no divider.
    drawSegment(item.hDC, segment, fill, scaled(w, 6), true, true, false);
    const COLORREF colour = disabled ? palette::secondaryText : pressed ? palette::accent : palette::text;
    drawCenteredText(item.hDC, item.rcItem, L"Re-Index", firstFont({w.buttonFont, w.secondaryFont, w.mainFont}),
                     colour);
    drawFocusCue(w, item);
}

}  // namespace

// Builds one closed path, clockwise from the top left, and uses it for both fill and outline so
// that the two share their curves. GDI+ must have been started before; if no graphics object can
// be made, nothing is drawn.
void drawSegment(HDC dc, const RECT& rect, COLORREF fill, int radius, bool roundLeft, bool roundRight, bool divider) {
    using namespace Gdiplus::DllExports;
    const int width = rect.right - rect.left;
    const int height = rect.bottom - rect.top;
    if (width <= 0 || height <= 0) return;
    Gdiplus::GpGraphics* graphics = nullptr;
    if (GdipCreateFromHDC(dc, &graphics) != Gdiplus::Ok) return;
    GdipSetSmoothingMode(graphics, Gdiplus::SmoothingModeHighQuality);
    GdipSetPixelOffsetMode(graphics, Gdiplus::PixelOffsetModeHighQuality);
    // The arc diameter is held below the shorter side. For an 80 by 30 rectangle and radius 6 it
    // is min(29, 12) = 12; at a height of 9 it drops to 8.
    const float d = static_cast<float>(std::min(std::min(width, height) - 1, 2 * radius));
    const float x = static_cast<float>(rect.left), y1 = static_cast<float>(rect.top);
    // The right and bottom of a RECT lie just outside it, so the last pixel is one less: a
    // rectangle from 10 to 90 ends at 89.
    const float r = static_cast<float>(rect.right - 1), y2 = static_cast<float>(rect.bottom - 1);
    Gdiplus::GpPath* path = nullptr;
    if (GdipCreatePath(Gdiplus::FillModeAlternate, &path) == Gdiplus::Ok) {
        // GDI+ angles run clockwise from the positive x axis, so 180 with a sweep of 90 leads from
        // the left side up to the top. For a square corner a line of no length sets the starting
        // point instead.
        if (roundLeft) GdipAddPathArc(path, x, y1, d, d, 180, 90);
        else GdipAddPathLine(path, x, y1, x, y1);
        GdipAddPathLine(path, roundLeft ? x + d / 2 : x, y1, roundRight ? r - d / 2 : r, y1);
        if (roundRight) {
            GdipAddPathArc(path, r - d + 1, y1, d, d, 270, 90);
            GdipAddPathLine(path, r, y1 + d / 2, r, y2 - d / 2);
            GdipAddPathArc(path, r - d + 1, y2 - d + 1, d, d, 0, 90);
        } else {
            GdipAddPathLine(path, r, y1, r, y2);
        }
        GdipAddPathLine(path, roundRight ? r - d / 2 : r, y2, roundLeft ? x + d / 2 : x, y2);
        if (roundLeft) GdipAddPathArc(path, x, y2 - d + 1, d, d, 90, 90);
        else GdipAddPathLine(path, x, y2, x, y1);
        // With a rounded left side, closing the figure draws the straight left edge between the
        // end of the lower arc and the start of the upper one.
        GdipClosePathFigure(path);

        // Fill and outline are tried separately, so a failed brush still leaves the outline and a
        // failed pen still leaves the fill.
        Gdiplus::GpSolidFill* brush = nullptr;
        if (GdipCreateSolidFill(opaque(fill), &brush) == Gdiplus::Ok) {
            GdipFillPath(graphics, brush, path);
            GdipDeleteBrush(brush);
        }
        Gdiplus::GpPen* pen = nullptr;
        if (GdipCreatePen1(opaque(palette::segmentOutline), 1.0f, Gdiplus::UnitWorld, &pen) == Gdiplus::Ok) {
            GdipSetPenLineJoin(pen, Gdiplus::LineJoinRound);
            GdipDrawPath(graphics, pen, path);
            if (divider) GdipDrawLine(graphics, pen, x, y1 + 4, x, y2 - 4);
            GdipDeletePen(pen);
        }
        GdipDeletePath(path);
    }
    // The graphics object is gone before the callers go on to draw text on the same DC with GDI.
    GdipDeleteGraphics(graphics);
}

// BeginPaint also validates the update region; without it the system would keep sending WM_PAINT.
void paintWindow(SearchWindow& w) {
    PAINTSTRUCT paint{};
    HDC dc = BeginPaint(w.window, &paint);
    if (!dc) return;
    paintWindowInto(w, dc);
    EndPaint(w.window, &paint);
}

// Works on the DC it is given, so it does not depend on a WM_PAINT being under way. The layers go
// from back to front: body, footer, panels, search outline, category icons, brand and finally the
// border.
void paintWindowInto(SearchWindow& w, HDC dc) {
    RECT client{};
    GetClientRect(w.window, &client);
    const int W = client.right, H = client.bottom;
    fillSolid(dc, client, palette::white);

    SetTextColor(dc, palette::mutedText);
    SetBkMode(dc, TRANSPARENT);
    // The brand font stays selected until the name is drawn near the end, because the measuring
    // here and the drawing there must agree.
    HGDIOBJ previousFont = w.brandFont ? SelectObject(dc, w.brandFont) : nullptr;
    const int dpi = windowDpi(w);
    RECT measured{0, 0, 0, 0};
    // DT_CALCRECT only measures. The width goes into the footer layout, so the brand rectangle
    // follows the font actually in use.
    DrawTextW(dc, L"Kestrion", 8, &measured, DT_CALCRECT | DT_SINGLELINE);
    const FooterLayout footer = layoutFooterRects(W, H, dpi, static_cast<int>(measured.right - measured.left));

    fillSolid(dc, toRECT(footer.band), palette::panel);
    const RECT footerLine{0, footer.band.top, W, footer.band.top + std::max(1, scaled(w, 1))};
    fillSolid(dc, footerLine, palette::footerLine);

    const int corner = scaled(w, 6);
    // The pen has the same colour as the fill, so the panels show no separate border. An empty
    // rectangle means that the panel is not drawn.
    for (const Rect& panel : {w.layout.topPanel, w.layout.categoryPanel, w.layout.detailPanel}) {
        if (!panel.empty()) roundRect(dc, toRECT(panel), palette::panel, palette::panel, corner);
    }
    if (!w.layout.searchFrame.empty()) {
        RECT frame = toRECT(w.layout.searchFrame);
        InflateRect(&frame, -1, -1);
        roundRect(dc, frame, palette::white, palette::outline, corner);
    }

    for (int i = 0; i < categoryCount; ++i) {
        const VectorIcon* normal = categoryIcon(i, false);
        const VectorIcon* active = categoryIcon(i, true);
        // Both icon forms must exist although only one is drawn, so a category never changes
        // between shown and missing when it is selected.
        if (!normal || !active || w.layout.categoryIcons[i].empty()) continue;
        const bool selected = w.categorySelected[i];
        const COLORREF highlight = selected ? categoryAccent(i) : palette::iconHighlight;
        // smoothRoundRect takes a radius where roundRect takes an ellipse diameter, hence the
        // half. The background must match the category panel painted above, since the corners are
        // blended into it.
        smoothRoundRect(dc, toRECT(categoryHighlightRect(w.layout, i, dpi)), highlight, palette::panel, corner / 2);
        const RECT iconArea = toRECT(w.layout.categoryIcons[i]);
        if (selected) drawVectorIcon(dc, iconArea, active, palette::white, palette::white);
        else drawVectorIcon(dc, iconArea, normal, std::nullopt, std::nullopt);
    }

    RECT brand = toRECT(footer.brand);
    if (const VectorIcon* logo = logoIconIfLoaded()) {
        // A copy is measured because DT_CALCRECT shrinks the rectangle, while the right-aligned
        // name below still needs the full one.
        RECT text = brand;
        DrawTextW(dc, L"Kestrion", 8, &text, DT_CALCRECT | DT_SINGLELINE);
        const Rect logoArea = brandLogoRect(footer.brand, text.right - text.left, dpi);
        drawVectorIcon(dc, toRECT(logoArea), logo, std::nullopt, std::nullopt);
    }
    // Not clipped: with a wider font than the rectangle allows for, the name
    // would otherwise lose its first letters.
    DrawTextW(dc, L"Kestrion", 8, &brand, DT_SINGLELINE | DT_VCENTER | DT_RIGHT | DT_NOCLIP);
    if (previousFont) SelectObject(dc, previousFont);

    // A 1 px border along the rounded edge, so the popup does not melt into a
    // light background behind it.
    roundRectOutline(dc, RECT{0, 0, W, H}, palette::outline, w.layout.cornerDiameter);
}

// Returns false for an id that has no painter here. Both id ranges leave out their upper end, so
// the offset handed on runs from 0 to the count less one and can serve as an index.
bool drawOwnerItem(SearchWindow& w, const DRAWITEMSTRUCT& item) {
    const int id = static_cast<int>(item.CtlID);
    if (id == IDC_CLEAR_BUTTON) drawClearButton(w, item);
    else if (id == IDC_COMPUTER_BUTTON || id == IDC_FOLDER_BUTTON) drawScopeButton(w, item);
    else if (id == IDC_REINDEX_BUTTON) drawReindexButton(w, item);
    else if (id >= IDC_CATEGORY_FIRST && id < IDC_CATEGORY_FIRST + categoryCount) {
        drawCategoryLabel(w, item, id - IDC_CATEGORY_FIRST);
    } else if (id >= IDC_DETAIL_FIRST && id < IDC_DETAIL_FIRST + detailKindCount) {
        drawDetailButton(w, item, id - IDC_DETAIL_FIRST);
    } else {
        return false;
    }
    return true;
}

// The returned brush fills the control's background and the background colour fills behind its
// letters, so the two must match wherever the text is opaque. The caller must not delete the
// brushes, because later calls return the same ones.
LRESULT controlColor(SearchWindow& w, UINT, HDC dc, HWND control) {
    // Kept for the life of the process.
    static HBRUSH whiteBrush = nullptr;
    static HBRUSH panelBrush = nullptr;
    // Made at first use; a brush that could not be created is tried again on the next call.
    if (!whiteBrush) whiteBrush = CreateSolidBrush(palette::white);
    if (!panelBrush) panelBrush = CreateSolidBrush(palette::panel);
    SetTextColor(dc, palette::text);
    // The null test keeps a label that has not been created yet from matching.
    if (control && control == w.statusLabel) {
        SetBkColor(dc, palette::panel);
        return reinterpret_cast<LRESULT>(panelBrush);
    }
    if (control && control == w.scopeLabel) {
        // The window clips its children, so the label paints its own panel
        // background; a null brush would leave the old path behind.
        SetBkMode(dc, TRANSPARENT);
        return reinterpret_cast<LRESULT>(panelBrush);
    }
    SetBkColor(dc, palette::white);
    return reinterpret_cast<LRESULT>(whiteBrush);
}
