/*
 * Feeds small SVG texts to the reader and checks the icon that comes out: its size, its shapes,
 * and the colours and stroke width chosen for them. svg() puts a body inside a root element, and
 * read() fails the test when the reader refuses the text. Refused texts call readSvgIcon directly,
 * since false is then the expected result. The last tests take the CSS helpers on their own and
 * load an icon from a file.
 */
#include "icons/svg_reader.h"

#include <gtest/gtest.h>

#include <string>

#include "base/utf_text.h"
#include "tests/support/temp_tree.h"

namespace {

std::u16string svg(std::string_view body, std::string_view root = "viewBox=\"0 0 24 24\"") {
    return utf8ToWide("<?xml version=\"1.0\"?>\n<svg xmlns=\"http://www.w3.org/2000/svg\" " + std::string(root) +
                      ">\n" + std::string(body) + "\n</svg>");
}

// EXPECT_TRUE rather than ASSERT_TRUE, because the fatal form can only stand in a function that
// returns void.
VectorIcon read(const std::u16string& text) {
    VectorIcon icon;
    EXPECT_TRUE(readSvgIcon(text, icon)) << wideToUtf8(text);
    return icon;
}

}  // namespace

TEST(SvgReader, SizeComesFromViewBoxElseWidthAndHeight) {
    const std::string line = "<line x2=\"5\"/>";
    VectorIcon icon = read(svg(line));
    EXPECT_EQ(icon.width, 24);
    EXPECT_EQ(icon.height, 24);
    // viewBox wins over width: the result is 32, not 64, and the origin of -2 takes nothing off
    // the size.
    icon = read(svg(line, "viewBox=\"-2 -2 32 16\" width=\"64\""));
    EXPECT_EQ(icon.width, 32);
    EXPECT_EQ(icon.height, 16);
    icon = read(svg(line, "width=\"48px\" height=\"48px\""));
    EXPECT_EQ(icon.width, 48);

    // Each text breaks one rule: commas in viewBox, three numbers instead of four, a zero width, a
    // width that is no number, an upper-case root tag, and last a body in which no shape has
    // enough geometry to draw.
    const std::u16string rejected[] = {
        svg(line, "viewBox=\"0,0,24,24\""),
        svg(line, "viewBox=\"0 0 24\""),
        svg(line, "width=\"0\" height=\"24\""),
        svg(line, "width=\"auto\" height=\"24\""),
        utf8ToWide("<SVG viewBox=\"0 0 24 24\">" + line + "</SVG>"),
        svg("<rect width=\"0\" height=\"5\"/><circle r=\"0\"/><polyline points=\"1 2\"/><ellipse rx=\"2\"/>"),
    };
    for (const std::u16string& text : rejected) EXPECT_FALSE(readSvgIcon(text, icon)) << wideToUtf8(text);
}

TEST(SvgReader, ReadsGeometryOfEachElement) {
    const VectorIcon icon = read(
        svg("<path d=\"M1 1 L5 5\"/>\n<rect x=\"1\" y=\"2\" width=\"10\" height=\"6\" rx=\"2\"/>\n"
            "<circle cx=\"12\" cy=\"12\" r=\"10\"/>\n<polyline points=\"0,0 4,4 8 0\"/>\n<line />"));
    ASSERT_EQ(icon.shapes.size(), 5u);
    EXPECT_EQ(icon.shapes[0].kind, ShapeKind::Path);
    EXPECT_EQ(icon.shapes[0].pathData, u"M1 1 L5 5");
    const VectorShape& rect = icon.shapes[1];
    EXPECT_EQ(rect.kind, ShapeKind::Rectangle);
    EXPECT_EQ(rect.x, 1);
    EXPECT_EQ(rect.height, 6);
    EXPECT_EQ(rect.radiusX, 2);
    EXPECT_EQ(rect.radiusY, 0);  // a missing ry stays 0
    const VectorShape& circle = icon.shapes[2];
    EXPECT_EQ(circle.kind, ShapeKind::Ellipse);
    // The box starts at centre minus radius and is two radii wide: 12 - 10 = 2 and 2 * 10 = 20.
    EXPECT_EQ(circle.x, 2);
    EXPECT_EQ(circle.y, 2);
    EXPECT_EQ(circle.width, 20);
    EXPECT_EQ(circle.height, 20);
    ASSERT_EQ(icon.shapes[3].points.size(), 3u);
    EXPECT_EQ(icon.shapes[3].points[2].x, 8);
    // A line without coordinates anywhere after it: zero length at the origin.
    const VectorShape& line = icon.shapes[4];
    EXPECT_EQ(line.kind, ShapeKind::Line);
    EXPECT_EQ(line.x1, 0);
    EXPECT_EQ(line.x2, 0);
}

TEST(SvgReader, UnstyledShapeIsOutlinedInTheMarkerGrey) {
    const VectorIcon icon = read(svg("<path d=\"M1 1 L5 5\"/>"));
    EXPECT_FALSE(icon.shapes[0].hasFill);
    EXPECT_EQ(icon.shapes[0].strokeColor, unsetStrokeColor);
    EXPECT_EQ(icon.shapes[0].strokeWidth, 1);
}

TEST(SvgReader, PresentationFromAttributesStyleAndClass) {
    // Class a gets its fill from one block and its stroke from another that it shares with b, so a
    // lookup has to gather from both blocks.
    const std::string sheet =
        "<style type=\"text/css\">\n svg .x { fill: #000 }\n .a { fill: #ff0000 }\n"
        " .a,\n .b { stroke: #00f; stroke-width: 2 }\n .c { stroke-width: wide }\n</style>\n";
    struct Case {
        const char* element;
        bool hasFill;
        IconColor fill;
        IconColor stroke;
        float width;
    };
    constexpr IconColor red = iconRgb(0xFF, 0, 0), green = iconRgb(0, 0xFF, 0), blue = iconRgb(0, 0, 0xFF);
    // Where sources disagree, the rows fix the order. A fill attribute beats the class (green over
    // red) unless it is none, while the class beats the stroke and stroke-width attributes (blue
    // and 2 over red and 5). A style attribute beats the plain one, but its stroke:none lets the
    // green attribute through. Two names in one class attribute match neither.
    const Case cases[] = {
        {"fill=\"none\" stroke=\"#000\"", false, 0, 0, 1},
        {"fill=\"red\"", true, 0, unsetStrokeColor, 1},  // not a #-colour: black
        {"class=\"a\"", true, red, blue, 2},
        {"class=\"a\" fill=\"#00ff00\"", true, green, blue, 2},
        {"class=\"a\" fill=\"none\"", true, red, blue, 2},
        {"class=\"b\" stroke=\"#ff0000\" stroke-width=\"5\"", false, 0, blue, 2},
        {"class=\"a b\"", false, 0, unsetStrokeColor, 1},
        {"class=\"c\" stroke-width=\"3\"", false, 0, unsetStrokeColor, 3},
        {"style=\"fill:  #123456 ; stroke:none\" stroke=\"#00ff00\"", true, iconRgb(0x12, 0x34, 0x56), green, 1},
        {"stroke=\"none\" stroke-width=\"\"", false, 0, unsetStrokeColor, 1},
        {"fill=\"#00ff00\" style=\"fill:none;stroke-width:4px\"", false, green, unsetStrokeColor, 4},
    };
    for (const Case& c : cases) {
        // A later element carrying no presentation attribute keeps the lookups local.
        const VectorIcon icon = read(svg(sheet + "<path " + c.element + " d=\"M0 0 L1 1\"/>"));
        ASSERT_EQ(icon.shapes.size(), 1u);
        const VectorShape& shape = icon.shapes[0];
        EXPECT_EQ(shape.hasFill, c.hasFill) << c.element;
        if (c.hasFill) {
            EXPECT_EQ(shape.fillColor, c.fill) << c.element;
        }
        EXPECT_EQ(shape.strokeColor, c.stroke) << c.element;
        EXPECT_EQ(shape.strokeWidth, c.width) << c.element;
    }
}

TEST(SvgReader, StyleSheetWithoutClosingTagIsIgnored) {
    const VectorIcon icon = read(svg("<style>.a { fill: #ff0000 }\n<path class=\"a\" d=\"M0 0 L1 1\"/>"));
    EXPECT_FALSE(icon.shapes[0].hasFill);
    // Here the sheet is closed but the block of b is not, so its stroke is dropped and the marker
    // grey stays.
    const VectorIcon open = read(svg("<style>.a { fill: #ff0000 } .b { stroke: #00f</style><path class=\"b\" d=\"M0 0\"/>"));
    EXPECT_EQ(open.shapes[0].strokeColor, unsetStrokeColor);
}

TEST(CssDeclaration, FindsTrimmedValueUpToSemicolon) {
    EXPECT_EQ(cssDeclaration(u"fill: #abc ; stroke:#def", u"fill"), u"#abc");
    EXPECT_EQ(cssDeclaration(u"fill: #abc ; stroke:#def", u"stroke"), u"#def");
    // stroke must not match the start of stroke-width, or the result would be 2.
    EXPECT_EQ(cssDeclaration(u"stroke-width:2;stroke:red", u"stroke"), u"red");
    EXPECT_EQ(cssDeclaration(u"fill:;", u"fill"), u"");
    EXPECT_FALSE(cssDeclaration(u"Fill: red", u"fill"));
    EXPECT_EQ(trimBlanks(u" \t\r\n.a b \n"), u".a b");
}

TEST(SvgReader, LoadsFromFile) {
    TempTree tree;
    // The three bytes in front are the UTF-8 byte order mark; the loader has to get past them to
    // find the root.
    tree.writeFile("icon.svg", "\xEF\xBB\xBF<svg viewBox=\"0 0 24 24\"><circle cx=\"12\" cy=\"12\" r=\"4\"/></svg>");
    VectorIcon icon;
    ASSERT_TRUE(loadSvgIcon(tree.enginePath("icon.svg"), icon));
    EXPECT_EQ(icon.shapes.size(), 1u);
    EXPECT_FALSE(loadSvgIcon(tree.enginePath("none.svg"), icon));
}
