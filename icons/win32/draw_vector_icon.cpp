/*
 * Draws a VectorIcon through the flat GDI+ functions. drawVectorIcon works out one fit and one
 * graphics object for the whole icon, then hands the shapes in order to drawShape. Plain
 * rectangles, ellipses, lines and polylines are mapped to pixels and drawn directly; a rounded
 * rectangle becomes a path already in pixels, and markup a path in drawing units that a matrix
 * then transforms. The objects made for one shape live in a ShapeObjects and are deleted before
 * the next shape starts.
 */
#include "icons/win32/draw_vector_icon.h"

// WIN32_LEAN_AND_MEAN leaves out what the GDI+ headers need from objidl.h.
#include <objidl.h>
#include <gdiplus.h>

#include <vector>

#include "icons/icon_fitting.h"
#include "icons/path_markup.h"

using namespace Gdiplus;
using namespace Gdiplus::DllExports;

namespace {

// IconColor has red in the lowest byte and ARGB has blue there, so the two swap places: 0x00FB73F3
// becomes 0xFFF373FB. The top byte is set to 0xFF because zero alpha would draw nothing.
ARGB opaqueArgb(IconColor color) {
    const ARGB red = color & 0xFF;
    const ARGB green = (color >> 8) & 0xFF;
    const ARGB blue = (color >> 16) & 0xFF;
    return 0xFF000000u | (red << 16) | (green << 8) | blue;
}

// Every GDI+ object of one shape, deleted when the shape is done.
struct ShapeObjects {
    GpSolidFill* brush = nullptr;
    GpPen* pen = nullptr;
    GpPath* path = nullptr;
    GpMatrix* matrix = nullptr;

    ShapeObjects() = default;
    // A copy would delete the same GDI+ objects a second time.
    ShapeObjects(const ShapeObjects&) = delete;
    ShapeObjects& operator=(const ShapeObjects&) = delete;
    // Runs on every way out of drawShape, so its early returns need no cleanup. Members never
    // created are still null and are skipped.
    ~ShapeObjects() {
        if (matrix) GdipDeleteMatrix(matrix);
        if (path) GdipDeletePath(path);
        if (pen) GdipDeletePen(pen);
        if (brush) GdipDeleteBrush(brush);
    }
};

// The caller owns the pen and passes a width already mapped to pixels. Null means the pen could
// not be created.
GpPen* createPen(IconColor color, float width) {
    GpPen* pen = nullptr;
    if (GdipCreatePen1(opaqueArgb(color), width, UnitWorld, &pen) != Ok) return nullptr;
    GdipSetPenLineJoin(pen, LineJoinRound);
    GdipSetPenStartCap(pen, LineCapRound);
    GdipSetPenEndCap(pen, LineCapRound);
    return pen;
}

// The rounded outline in pixels. A corner box of no width or height (one
// radius 0) is a straight piece between the arc's ends, so the rectangle
// keeps square corners there instead of losing its whole outline.
GpPath* roundedRectanglePath(const IconFit& fit, const VectorShape& shape) {
    GpPath* path = nullptr;
    if (GdipCreatePath(FillModeAlternate, &path) != Ok) return nullptr;
    // The straight sides are not added explicitly: GDI+ joins each new piece to the end of the
    // previous one in the same figure.
    for (const CornerArc& arc : roundedRectangleCorners(fit, shape)) {
        if (arc.width > 0 && arc.height > 0) {
            GdipAddPathArc(path, arc.left, arc.top, arc.width, arc.height, arc.startAngle, 90);
            continue;
        }
        // For a box at left 10, top 5, width 8 and height 0 with start angle 180, the centre is
        // (14,5), quarter is 2 and next is 3. The piece then runs from (10,5) to (14,5), where the
        // arc would have begun and ended.
        const float centreX = arc.left + arc.width / 2;
        const float centreY = arc.top + arc.height / 2;
        // Quarter turns from 180, 270, 0 and 90 degrees, on a flat ellipse.
        const int quarter = static_cast<int>(arc.startAngle) / 90;
        constexpr float cosines[4] = {1, 0, -1, 0};
        constexpr float sines[4] = {0, 1, 0, -1};
        // Wraps round so that the quarter starting at 270 degrees ends at 0.
        const int next = (quarter + 1) % 4;
        GdipAddPathLine(path, centreX + cosines[quarter] * arc.width / 2, centreY + sines[quarter] * arc.height / 2,
                        centreX + cosines[next] * arc.width / 2, centreY + sines[next] * arc.height / 2);
    }
    // Joins the last corner back to the first, which completes the outline.
    GdipClosePathFigure(path);
    return path;
}

// The path markup in drawing units, then scaled and moved into place.
GpPath* markupPath(const IconFit& fit, const VectorShape& shape, GpMatrix*& matrix) {
    // The caller owns both the returned path and the matrix, which is handed out through the
    // reference so that ShapeObjects deletes it. The lambdas capture path by reference, which
    // holds because they run only inside interpretPathMarkup.
    GpPath* path = nullptr;
    if (GdipCreatePath(FillModeAlternate, &path) != Ok) return nullptr;
    PathRecorder recorder;
    recorder.startFigure = [&] { GdipStartPathFigure(path); };
    recorder.line = [&](IconPoint from, IconPoint to) { GdipAddPathLine(path, from.x, from.y, to.x, to.y); };
    recorder.bezier = [&](IconPoint from, IconPoint c1, IconPoint c2, IconPoint to) {
        GdipAddPathBezier(path, from.x, from.y, c1.x, c1.y, c2.x, c2.y, to.x, to.y);
    };
    recorder.closeFigure = [&] { GdipClosePathFigure(path); };
    interpretPathMarkup(shape.pathData, recorder);
    if (GdipCreateMatrix(&matrix) == Ok) {
        const auto scale = static_cast<REAL>(fit.scale);
        GdipScaleMatrix(matrix, scale, scale, MatrixOrderPrepend);
        // Appending puts the move after the scaling: with scale 2 and offset 3, x = 5 lands on 13.
        // Prepending would scale the offset too and give 16.
        GdipTranslateMatrix(matrix, static_cast<REAL>(fit.offsetX), static_cast<REAL>(fit.offsetY), MatrixOrderAppend);
        GdipTransformPath(path, matrix);
    }
    return path;
}

void drawShape(GpGraphics* graphics, const IconFit& fit, const VectorShape& shape, IconColor strokeColor,
               IconColor fillColor) {
    ShapeObjects objects;
    if (GdipCreateSolidFill(opaqueArgb(fillColor), &objects.brush) != Ok) return;
    // Lines and polylines are outlined even if hasFill is set, which the SVG reader does for any
    // element with a fill.
    const bool filled = shape.hasFill && shape.kind != ShapeKind::Line && shape.kind != ShapeKind::Polyline;
    if (!filled) {
        // The pen width is mapped separately because the matrix for markup changes the path's
        // points and not the pen.
        objects.pen = createPen(strokeColor, mapLength(fit, shape.strokeWidth));
        if (!objects.pen) return;
    }
    switch (shape.kind) {
        case ShapeKind::Rectangle:
            if (shape.radiusX > 0 || shape.radiusY > 0) {
                objects.path = roundedRectanglePath(fit, shape);
                break;
            }
            // With both radii 0 the rectangle has square corners and shares the box drawing of the
            // ellipse.
            [[fallthrough]];
        case ShapeKind::Ellipse: {
            const IconPoint corner = mapPoint(fit, {shape.x, shape.y});
            const float width = mapLength(fit, shape.width);
            const float height = mapLength(fit, shape.height);
            const bool ellipse = shape.kind == ShapeKind::Ellipse;
            if (filled) {
                (ellipse ? GdipFillEllipse : GdipFillRectangle)(graphics, objects.brush, corner.x, corner.y, width, height);
            } else {
                (ellipse ? GdipDrawEllipse : GdipDrawRectangle)(graphics, objects.pen, corner.x, corner.y, width, height);
            }
            return;
        }
        case ShapeKind::Line: {
            const IconPoint from = mapPoint(fit, {shape.x1, shape.y1});
            const IconPoint to = mapPoint(fit, {shape.x2, shape.y2});
            GdipDrawLine(graphics, objects.pen, from.x, from.y, to.x, to.y);
            return;
        }
        case ShapeKind::Polyline: {
            // The XAML reader keeps a polyline of a single point, so the count is checked again
            // here.
            if (shape.points.size() < 2) return;
            std::vector<GpPointF> points;
            points.reserve(shape.points.size());
            for (const IconPoint& point : shape.points) {
                const IconPoint mapped = mapPoint(fit, point);
                points.push_back(GpPointF(mapped.x, mapped.y));
            }
            GdipDrawLines(graphics, objects.pen, points.data(), static_cast<INT>(points.size()));
            return;
        }
        case ShapeKind::Path:
            objects.path = markupPath(fit, shape, objects.matrix);
            break;
    }
    // Rounded rectangles and path markup end here, as a path.
    if (!objects.path) return;
    if (filled) GdipFillPath(graphics, objects.brush, objects.path);
    else GdipDrawPath(graphics, objects.pen, objects.path);
}

}  // namespace

void drawVectorIcon(HDC dc, const RECT& target, const VectorIcon* icon, std::optional<IconColor> strokeOverride,
                    std::optional<IconColor> fillOverride) {
    const auto fit = fitIcon(icon, IconRect{target.left, target.top, target.right, target.bottom});
    // icon is dereferenced below without a check of its own, so this relies on fitIcon giving no
    // fit for a null icon.
    if (!fit) return;
    GpGraphics* graphics = nullptr;
    if (GdipCreateFromHDC(dc, &graphics) != Ok) return;
    GdipSetSmoothingMode(graphics, SmoothingModeHighQuality);
    GdipSetPixelOffsetMode(graphics, PixelOffsetModeHighQuality);
    for (const VectorShape& shape : icon->shapes) {
        // Overrides replace colours only. Whether a shape is filled or outlined still comes from
        // the shape itself.
        drawShape(graphics, *fit, shape, strokeOverride.value_or(shape.strokeColor),
                  fillOverride.value_or(shape.fillColor));
    }
    GdipDeleteGraphics(graphics);
}
