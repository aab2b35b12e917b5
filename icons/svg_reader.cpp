/*
 * Turns SVG text into a VectorIcon by searching it for known tags and attributes, without building
 * a document tree. readSvgIcon first settles the size, then reads the embedded style sheet into a
 * map of class styles, then visits the shape elements; for each one readGeometry decides whether
 * it is kept, and applyStyles colours it afterwards. The views passed around point into the
 * caller's text, which must stay alive during the call, while shapes and class styles hold their
 * own copies.
 */
#include "icons/svg_reader.h"

#include <unordered_map>

#include "icons/icon_text.h"

namespace {

using ClassStyles = std::unordered_map<std::u16string, ClassStyle>;

bool isTrimmedUnit(char16_t unit) { return unit == u' ' || unit == u'\t' || unit == u'\r' || unit == u'\n'; }

}  // namespace

// The result is a view into the same characters, so it is valid only as long as they are. Text
// made up of blanks alone gives an empty view.
std::u16string_view trimBlanks(std::u16string_view text) {
    while (!text.empty() && isTrimmedUnit(text.front())) text.remove_prefix(1);
    while (!text.empty() && isTrimmedUnit(text.back())) text.remove_suffix(1);
    return text;
}

std::optional<std::u16string_view> cssDeclaration(std::u16string_view text, std::u16string_view name) {
    std::u16string key(name);
    // The colon is part of the search key, so looking for "stroke" passes over "stroke-width:" and
    // finds a later "stroke:".
    key += u':';
    const size_t found = text.find(key);
    if (found == std::u16string_view::npos) return std::nullopt;
    // In "fill: red ;" the key ends at 5, the blank moves start to 6 and the semicolon is at 10,
    // so the raw value is "red " before its end is trimmed. A declaration with nothing after the
    // colon gives an empty value, not nullopt.
    size_t start = found + key.size();
    while (start < text.size() && isBlankUnit(text[start])) ++start;
    const size_t semicolon = text.find(u';', start);
    std::u16string_view value = text.substr(start, semicolon == std::u16string_view::npos ? std::u16string_view::npos
                                                                                          : semicolon - start);
    while (!value.empty() && isBlankUnit(value.back())) value.remove_suffix(1);
    return value;
}

namespace {

// Reads the first style element into a map keyed by class name without the dot. A missing tag
// gives an empty map, and a rule without its closing brace ends the reading with the earlier rules
// kept.
ClassStyles readStyleSheet(std::u16string_view text) {
    ClassStyles styles;
    const size_t style = text.find(u"<style");
    if (style == std::u16string_view::npos) return styles;
    const size_t open = text.find(u'>', style);
    if (open == std::u16string_view::npos) return styles;
    const size_t close = text.find(u"</style>", open);
    if (close == std::u16string_view::npos) return styles;
    const std::u16string_view sheet = text.substr(open + 1, close - open - 1);

    size_t position = 0;
    for (;;) {
        const size_t brace = sheet.find(u'{', position);
        if (brace == std::u16string_view::npos) break;
        const size_t end = sheet.find(u'}', brace);
        if (end == std::u16string_view::npos) break;
        // Everything since the previous closing brace counts as selector text, line breaks
        // included, which is why the pieces are trimmed before the test for a dot.
        const std::u16string_view selectors = sheet.substr(position, brace - position);
        const std::u16string_view declarations = sheet.substr(brace + 1, end - brace - 1);
        const auto fill = cssDeclaration(declarations, u"fill");
        const auto stroke = cssDeclaration(declarations, u"stroke");
        const auto strokeWidth = cssDeclaration(declarations, u"stroke-width");

        size_t pieceStart = 0;
        for (;;) {
            const size_t comma = selectors.find(u',', pieceStart);
            const std::u16string_view piece = trimBlanks(selectors.substr(
                pieceStart, comma == std::u16string_view::npos ? std::u16string_view::npos : comma - pieceStart));
            if (piece.starts_with(u'.')) {
                // The entry is created or found again, and only the properties this rule has are
                // written. ".a,.b{fill:red} .a{stroke:blue}" therefore gives a both values and b
                // just the fill.
                ClassStyle& entry = styles[std::u16string(piece.substr(1))];
                if (fill) entry.fillText = std::u16string(*fill);
                if (stroke) entry.strokeText = std::u16string(*stroke);
                if (strokeWidth) entry.strokeWidthText = std::u16string(*strokeWidth);
            }
            // The check comes after the piece is handled, so the last selector, which has no comma
            // behind it, is still taken.
            if (comma == std::u16string_view::npos) break;
            pieceStart = comma + 1;
        }
        position = end + 1;
    }
    return styles;
}

// Reads up to four numbers separated by white space; a comma stops the
// reading and leaves the rest 0.
void readViewBox(std::u16string_view value, float (&numbers)[4]) {
    size_t position = 0;
    for (float& number : numbers) {
        if (!readNumber(value, position, number)) break;
    }
}

// A point is added once both coordinates are read, so a leftover number is dropped: "0,0 10,5 7"
// gives (0,0) and (10,5).
std::vector<IconPoint> readSvgPoints(std::u16string_view value) {
    std::vector<IconPoint> points;
    size_t position = 0;
    auto skipSeparators = [&] {
        while (position < value.size() && (isBlankUnit(value[position]) || value[position] == u',')) ++position;
    };
    for (;;) {
        IconPoint point;
        skipSeparators();
        if (position >= value.size() || !readNumber(value, position, point.x)) break;
        skipSeparators();
        if (position >= value.size() || !readNumber(value, position, point.y)) break;
        points.push_back(point);
    }
    return points;
}

bool readStrokeWidth(std::u16string_view value, float& width) {
    size_t position = 0;
    return !value.empty() && readNumber(value, position, width);
}

// fill, stroke and stroke-width as an attribute or a style declaration give them.
void applyPresentation(std::optional<std::u16string_view> fill, std::optional<std::u16string_view> stroke,
                       std::optional<std::u16string_view> strokeWidth, VectorShape& shape) {
    // An absent property leaves the shape as the previous source set it, which lets applyStyles
    // call this twice in a row.
    if (fill) {
        if (*fill == u"none") {
            shape.hasFill = false;
        } else {
            // The present colour is the fallback, so an unreadable fill keeps that colour but
            // still marks the shape as filled.
            shape.fillColor = parseColor(*fill, shape.fillColor);
            shape.hasFill = true;
        }
    }
    if (stroke && *stroke != u"none") shape.strokeColor = parseColor(*stroke, shape.strokeColor);
    if (strokeWidth) readStrokeWidth(*strokeWidth, shape.strokeWidth);
}

void applyClassStyle(const ClassStyle& style, VectorShape& shape) {
    // A class fill only fills what attributes and style left unfilled, while
    // its stroke wins over theirs.
    if (style.fillText && *style.fillText != u"none" && !shape.hasFill) {
        // No earlier source filled the shape, so an unreadable class colour falls back to black.
        shape.fillColor = parseColor(*style.fillText, 0);
        shape.hasFill = true;
    }
    if (style.strokeText && *style.strokeText != u"none") {
        shape.strokeColor = parseColor(*style.strokeText, shape.strokeColor);
    }
    if (style.strokeWidthText) readStrokeWidth(*style.strokeWidthText, shape.strokeWidth);
}

// The order of the three sources sets their priority. With fill="red" and style="fill:blue" the
// shape ends up blue, and a class fill is then ignored because hasFill is already set.
void applyStyles(std::u16string_view text, size_t start, const ClassStyles& styles, VectorShape& shape) {
    applyPresentation(findAttribute(text, u"fill", start), findAttribute(text, u"stroke", start),
                      findAttribute(text, u"stroke-width", start), shape);
    if (const auto style = findAttribute(text, u"style", start)) {
        applyPresentation(cssDeclaration(*style, u"fill"), cssDeclaration(*style, u"stroke"),
                          cssDeclaration(*style, u"stroke-width"), shape);
    }
    if (const auto name = findAttribute(text, u"class", start)) {
        // The whole attribute value is the key, so it has to match a single class name exactly.
        const auto found = styles.find(std::u16string(*name));
        if (found != styles.end()) applyClassStyle(found->second, shape);
    }
}

// Reads the geometry of the element at start; false when it is not kept.
bool readGeometry(std::u16string_view text, size_t start, ShapeKind kind, VectorShape& shape) {
    shape.kind = kind;
    switch (kind) {
        case ShapeKind::Path:
            if (const auto markup = findAttribute(text, u"d", start)) shape.pathData = std::u16string(*markup);
            // Only the presence of markup is checked here. It is interpreted when drawn, so markup
            // that yields no figure still counts as a shape.
            return !shape.pathData.empty();
        case ShapeKind::Rectangle:
            shape.x = numberAttribute(text, u"x", start);
            shape.y = numberAttribute(text, u"y", start);
            shape.width = numberAttribute(text, u"width", start);
            shape.height = numberAttribute(text, u"height", start);
            shape.radiusX = numberAttribute(text, u"rx", start);
            shape.radiusY = numberAttribute(text, u"ry", start);
            return shape.width > 0 && shape.height > 0;
        case ShapeKind::Ellipse: {
            const float cx = numberAttribute(text, u"cx", start);
            const float cy = numberAttribute(text, u"cy", start);
            const float r = numberAttribute(text, u"r", start);
            // A circle is stored as its bounding box: centre (12,12) with r 10 becomes corner
            // (2,2) and size 20 by 20.
            shape.x = cx - r;
            shape.y = cy - r;
            shape.width = shape.height = 2 * r;
            return r > 0;
        }
        case ShapeKind::Line:
            shape.x1 = numberAttribute(text, u"x1", start);
            shape.y1 = numberAttribute(text, u"y1", start);
            shape.x2 = numberAttribute(text, u"x2", start);
            shape.y2 = numberAttribute(text, u"y2", start);
            return true;
        case ShapeKind::Polyline:
            if (const auto points = findAttribute(text, u"points", start)) shape.points = readSvgPoints(*points);
            // Fewer than two points make no segment to draw.
            return shape.points.size() >= 2;
    }
    return false;
}

// The blank at the end of each prefix belongs to the match: without it "<line" would also match
// "<linearGradient".
constexpr ElementPrefix svgElements[] = {
    {u"<path ", ShapeKind::Path},   {u"<rect ", ShapeKind::Rectangle},     {u"<circle ", ShapeKind::Ellipse},
    {u"<line ", ShapeKind::Line},   {u"<polyline ", ShapeKind::Polyline},
};

}  // namespace

bool readSvgIcon(std::u16string_view text, VectorIcon& icon) {
    icon = VectorIcon{};
    const size_t root = text.find(u"<svg");
    if (root == std::u16string_view::npos) return false;
    // A viewBox takes precedence over width and height. If it holds too few numbers the rest stay
    // 0 and the size check below refuses the drawing; the attributes are not tried instead.
    if (const auto viewBox = findAttribute(text, u"viewBox", root)) {
        float numbers[4] = {};
        readViewBox(*viewBox, numbers);
        // min-x and min-y are not used: shapes are drawn relative to the origin.
        icon.width = numbers[2];
        icon.height = numbers[3];
    } else {
        icon.width = numberAttribute(text, u"width", root);
        icon.height = numberAttribute(text, u"height", root);
    }
    // Written as negated comparisons so that a NaN size is refused as well as zero and negative
    // ones.
    if (!(icon.width > 0) || !(icon.height > 0)) return false;

    // Read before the shapes, so the rules apply even when the style element comes later in the
    // text.
    const ClassStyles styles = readStyleSheet(text);
    forEachShapeElement(text, svgElements, [&](size_t start, ShapeKind kind) {
        // A fresh shape for every element keeps colours and points from leaking from one to the
        // next. Geometry goes first, so a dropped element is never styled.
        VectorShape shape;
        if (!readGeometry(text, start, kind, shape)) return;
        applyStyles(text, start, styles, shape);
        icon.shapes.push_back(std::move(shape));
    });
    return !icon.shapes.empty();
}

// A temporary text lives until the end of this full expression, and icon keeps no views into it.
bool loadSvgIcon(std::u16string_view path, VectorIcon& icon) { return readSvgIcon(readUtf8TextFile(path), icon); }
