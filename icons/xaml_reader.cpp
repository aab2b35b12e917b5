/*
 * Turns the text of a XAML drawing into a VectorIcon by searching for tags and attributes, without
 * an XML parser. readXamlIcon takes the size from the Layer_2 canvas and gives up before looking
 * at shapes if that fails. readElement then fills a fresh VectorShape for each element, with
 * readFill and readStroke supplying the colours. There are no styles or classes as in the SVG
 * reader: what an element leaves out comes from fixed defaults.
 */
#include "icons/xaml_reader.h"

#include "icons/icon_text.h"

namespace {

constexpr IconColor defaultXamlStroke = iconRgb(0x42, 0x42, 0x42);
// An unreadable fill (a colour name) paints this loud colour, so it shows.
constexpr IconColor unreadableXamlFill = iconRgb(0xF3, 0x73, 0xFB);

void readFill(std::u16string_view text, size_t from, VectorShape& shape) {
    // Any Fill attribute makes the shape filled, readable or not. Without one hasFill stays false
    // and the shape is outlined.
    if (const auto fill = findAttribute(text, u"Fill", from)) {
        shape.hasFill = true;
        shape.fillColor = parseColor(*fill, unreadableXamlFill);
    }
}

void readStroke(std::u16string_view text, size_t from, VectorShape& shape) {
    const auto thickness = findAttribute(text, u"StrokeThickness", from);
    shape.strokeWidth = thickness ? parseNumber(*thickness, 1) : 1;
    const auto stroke = findAttribute(text, u"Stroke", from);
    // A missing Stroke and an unreadable one both end in the same grey, so such a shape does not
    // keep unsetStrokeColor.
    shape.strokeColor = parseColor(stroke ? *stroke : u"#FF424242", defaultXamlStroke);
}

// Pairs "x y" each followed by one comma or blank; a comma inside a pair
// ends the list, as the drawing programs never write one there.
std::vector<IconPoint> readXamlPoints(std::u16string_view value) {
    std::vector<IconPoint> points;
    size_t position = 0;
    for (;;) {
        IconPoint point;
        if (!readNumber(value, position, point.x) || !readNumber(value, position, point.y)) break;
        points.push_back(point);
        // Steps over exactly one separator. In "0 0,10 5" the position stands on the comma after
        // the first pair, moves past it, and the next round reads (10,5).
        if (position < value.size() && (value[position] == u',' || value[position] == u' ')) ++position;
    }
    return points;
}

// Reads the element at start; false when it is not kept.
bool readElement(std::u16string_view text, size_t start, ShapeKind kind, VectorShape& shape) {
    shape.kind = kind;
    switch (kind) {
        case ShapeKind::Rectangle:
        case ShapeKind::Ellipse:
            // Canvas.Left and Canvas.Top already give the corner of the bounding box, so an
            // ellipse needs no conversion from a centre.
            shape.x = numberAttribute(text, u"Canvas.Left", start);
            shape.y = numberAttribute(text, u"Canvas.Top", start);
            shape.width = numberAttribute(text, u"Width", start);
            shape.height = numberAttribute(text, u"Height", start);
            if (kind == ShapeKind::Rectangle) {
                shape.radiusX = numberAttribute(text, u"RadiusX", start);
                shape.radiusY = numberAttribute(text, u"RadiusY", start);
            }
            readFill(text, start, shape);
            readStroke(text, start, shape);
            return true;
        case ShapeKind::Line:
            shape.x1 = numberAttribute(text, u"X1", start);
            shape.y1 = numberAttribute(text, u"Y1", start);
            shape.x2 = numberAttribute(text, u"X2", start);
            shape.y2 = numberAttribute(text, u"Y2", start);
            readStroke(text, start, shape);
            return true;
        case ShapeKind::Polyline:
            readStroke(text, start, shape);
            if (const auto points = findAttribute(text, u"Points", start)) shape.points = readXamlPoints(*points);
            // One point is enough to be kept here; drawing skips a polyline with fewer than two.
            return !shape.points.empty();
        case ShapeKind::Path: {
            readFill(text, start, shape);
            readStroke(text, start, shape);
            // Figures can sit on an element nested inside Path, so its position is located first
            // and findAttribute starts from there instead of from the Path tag.
            const size_t figures = text.find(u"Figures=\"", start);
            if (figures == std::u16string_view::npos) return false;
            const auto markup = findAttribute(text, u"Figures", figures);
            if (!markup || markup->empty()) return false;
            shape.pathData = std::u16string(*markup);
            return true;
        }
    }
    return false;
}

// The blank ending each prefix keeps "<Path " from matching "<PathGeometry" and "<Line " from
// matching "<LinearGradientBrush".
constexpr ElementPrefix xamlElements[] = {
    {u"<Rectangle ", ShapeKind::Rectangle}, {u"<Ellipse ", ShapeKind::Ellipse}, {u"<Line ", ShapeKind::Line},
    {u"<Polyline ", ShapeKind::Polyline},   {u"<Path ", ShapeKind::Path},
};

}  // namespace

bool readXamlIcon(std::u16string_view text, VectorIcon& icon) {
    icon = VectorIcon{};
    const size_t canvas = text.find(u"<Canvas Name=\"Layer_2\"");
    if (canvas == std::u16string_view::npos) return false;
    const auto width = findAttribute(text, u"Width", canvas);
    const auto height = findAttribute(text, u"Height", canvas);
    if (!width || !height) return false;
    // The fallback of 0 sends an unreadable size into the refusal below, which also catches NaN.
    icon.width = parseNumber(*width, 0);
    icon.height = parseNumber(*height, 0);
    if (!(icon.width > 0) || !(icon.height > 0)) return false;

    forEachShapeElement(text, xamlElements, [&](size_t start, ShapeKind kind) {
        VectorShape shape;
        if (readElement(text, start, kind, shape)) icon.shapes.push_back(std::move(shape));
    });
    return !icon.shapes.empty();
}

// icon copies what it needs, so the text may go away when this expression ends.
bool loadXamlIcon(std::u16string_view path, VectorIcon& icon) { return readXamlIcon(readUtf8TextFile(path), icon); }
