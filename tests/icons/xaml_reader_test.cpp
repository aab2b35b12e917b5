/*
 * Checks how the XAML reader turns a Canvas into an icon, above all that it looks for an attribute
 * from the element onwards to the end of the text instead of stopping where the element ends. A
 * shape that lacks an attribute can thus take it from a later one, so the test of the defaults
 * keeps to a lone rectangle. canvas() wraps a body in a canvas the reader accepts, and read()
 * fails the test when the text is refused.
 */
#include "icons/xaml_reader.h"

#include <gtest/gtest.h>

#include <string>

#include "base/utf_text.h"
#include "tests/support/temp_tree.h"

namespace {

// The name Layer_2 in double quotes is part of what the reader asks for, so it is fixed here and
// only the size can vary.
std::u16string canvas(std::string_view body, std::string_view size = "Width=\"24\" Height=\"24\"") {
    return utf8ToWide("<Canvas Name=\"Layer_2\" " + std::string(size) + ">\n" + std::string(body) + "\n</Canvas>");
}

VectorIcon read(const std::u16string& text) {
    VectorIcon icon;
    EXPECT_TRUE(readXamlIcon(text, icon));
    return icon;
}

}  // namespace

TEST(XamlReader, RejectsDocumentsWithoutAnAcceptableCanvas) {
    const std::string shape = "<Rectangle Width=\"4\" Height=\"4\"/>";
    // In order: another canvas name, single quotes, a zero width, no Height to be found, a body
    // without a readable shape (Path markup in Data does not count) and an empty text.
    const std::u16string rejected[] = {
        utf8ToWide("<Canvas Name=\"Layer_1\" Width=\"24\" Height=\"24\">" + shape + "</Canvas>"),
        utf8ToWide("<Canvas Name='Layer_2' Width=\"24\" Height=\"24\">" + shape + "</Canvas>"),
        canvas(shape, "Width=\"0\" Height=\"24\""),
        canvas("<Rectangle Width=\"4\"/>", "Width=\"24\""),  // no Height at or after the canvas
        canvas("<TextBlock Text=\"x\"/><Path Data=\"M0 0L1 1\"/><!-- a note -->"),
        u"",
    };
    for (const std::u16string& text : rejected) {
        VectorIcon icon;
        icon.width = 5;
        EXPECT_FALSE(readXamlIcon(text, icon)) << wideToUtf8(text);
    }
}

TEST(XamlReader, ReadsShapesWithTheirDefaults) {
    // 3.5px reads as 3.5, so a unit after the number does no harm. The line comes last, so what it
    // finds can only be its own.
    const VectorIcon icon = read(canvas(
        "<Rectangle Canvas.Left=\"3.5px\" Canvas.Top=\"2\" Width=\"10\" Height=\"6\"/>\n"
        "<Ellipse Width=\"8\" Height=\"8\" Fill=\"White\" StrokeThickness=\"abc\" Stroke=\"#123\"/>\n"
        "<Line X1=\"1\" Y1=\"2\" X2=\"3\" Y2=\"4\" Fill=\"#FFF\" Stroke=\"#80FF0000\" StrokeThickness=\"2\"/>",
        "Width=\"32\" Height=\"16\""));
    EXPECT_EQ(icon.width, 32);
    EXPECT_EQ(icon.height, 16);
    ASSERT_EQ(icon.shapes.size(), 3u);

    // The rectangle comes before every Fill, Stroke and StrokeThickness of the
    // later elements, yet finds them: the search runs to the end of the text.
    const VectorShape& rectangle = icon.shapes[0];
    EXPECT_EQ(rectangle.kind, ShapeKind::Rectangle);
    EXPECT_EQ(rectangle.x, 3.5f);
    EXPECT_EQ(rectangle.y, 2);
    EXPECT_EQ(rectangle.width, 10);
    EXPECT_TRUE(rectangle.hasFill);
    EXPECT_EQ(rectangle.fillColor, 0xFB73F3u);  // White cannot be read: the loud fallback

    const VectorShape& ellipse = icon.shapes[1];
    EXPECT_EQ(ellipse.kind, ShapeKind::Ellipse);
    EXPECT_EQ(ellipse.fillColor, 0xFB73F3u);
    EXPECT_EQ(ellipse.strokeWidth, 1);  // abc
    // Three digits are doubled, #123 to 11 22 33; eight digits lose their leading alpha pair, so
    // #80FF0000 below becomes plain red.
    EXPECT_EQ(ellipse.strokeColor, iconRgb(0x11, 0x22, 0x33));

    const VectorShape& line = icon.shapes[2];
    EXPECT_EQ(line.kind, ShapeKind::Line);
    EXPECT_EQ(line.x1, 1);
    EXPECT_EQ(line.y2, 4);
    EXPECT_FALSE(line.hasFill);  // a line never reads Fill
    EXPECT_EQ(line.strokeColor, iconRgb(0xFF, 0, 0));
    EXPECT_EQ(line.strokeWidth, 2);
}

// With no Fill or Stroke anywhere after the rectangle there is nothing to borrow, so the true
// defaults show.
TEST(XamlReader, LoneRectangleIsOutlinedInGreyWithWidthOne) {
    const VectorIcon icon = read(canvas("<Rectangle Width=\"4\" Height=\"4\"/>"));
    ASSERT_EQ(icon.shapes.size(), 1u);
    EXPECT_FALSE(icon.shapes[0].hasFill);
    EXPECT_EQ(icon.shapes[0].strokeColor, iconRgb(0x42, 0x42, 0x42));
    EXPECT_EQ(icon.shapes[0].strokeWidth, 1);
}

TEST(XamlReader, FillsAreReadAsOpaqueColours) {
    struct Case {
        const char* fill;
        IconColor expected;
    };
    const Case cases[] = {{"#FFFFFFFF", 0xFFFFFF}, {"#FFF", 0xFFFFFF}, {"#80FF0000", iconRgb(0xFF, 0, 0)}};
    for (const Case& c : cases) {
        const VectorIcon icon = read(canvas(std::string("<Ellipse Width=\"4\" Height=\"4\" Fill=\"") + c.fill + "\"/>"));
        ASSERT_EQ(icon.shapes.size(), 1u);
        EXPECT_EQ(icon.shapes[0].fillColor, c.expected) << c.fill;
    }
}

TEST(XamlReader, RadiusIsTakenFromALaterRectangle) {
    const VectorIcon icon = read(canvas("<Rectangle Width=\"4\" Height=\"4\"/>\n"
                                        "<Rectangle Width=\"4\" Height=\"4\" RadiusX=\"2\"/>"));
    ASSERT_EQ(icon.shapes.size(), 2u);
    // The first rectangle borrows RadiusX 2 from the second; RadiusY stands nowhere, so it stays
    // 0.
    EXPECT_EQ(icon.shapes[0].radiusX, 2);
    EXPECT_EQ(icon.shapes[0].radiusY, 0);
}

TEST(XamlReader, PolylinePointsNeedBlanksInsidePairs) {
    struct Case {
        const char* points;
        size_t count;
    };
    // A comma may stand between pairs but not inside one: 0,0 10,10 gives no point. In 1 2 3 the
    // pair (1, 2) is kept and the odd 3 dropped.
    const Case cases[] = {{"0 0 10 10", 2}, {"0 0,10 10", 2}, {"0,0 10,10", 0}, {"1 2 3", 1}};
    for (const Case& c : cases) {
        VectorIcon icon;
        // The extra line keeps the document acceptable when the polyline yields nothing, so the
        // shape count tells whether it was kept: 2 with it, 1 without.
        const bool accepted = readXamlIcon(
            canvas(std::string("<Polyline Points=\"") + c.points + "\"/><Line X1=\"0\"/>"), icon);
        ASSERT_TRUE(accepted);
        const bool kept = icon.shapes.size() == 2;
        EXPECT_EQ(kept, c.count > 0) << c.points;
        if (kept) {
            EXPECT_EQ(icon.shapes[0].points.size(), c.count) << c.points;
        }
    }
    const VectorIcon icon = read(canvas("<Polyline Points=\"0 0 10 10\"/>"));
    EXPECT_EQ(icon.shapes[0].points[1].x, 10);
}

TEST(XamlReader, PathMarkupComesFromTheFiguresOfItsGeometry) {
    const std::string markup = "M 0,0 L 10,0 10,10 Z";
    const VectorIcon icon = read(canvas("<Path Fill=\"#FF00FF00\">\n<Path.Data>\n<PathGeometry Figures=\"" + markup +
                                        "\" FillRule=\"NonZero\"/>\n</Path.Data>\n</Path>"));
    ASSERT_EQ(icon.shapes.size(), 1u);
    EXPECT_EQ(icon.shapes[0].kind, ShapeKind::Path);
    EXPECT_EQ(icon.shapes[0].pathData, utf8ToWide(markup));
    EXPECT_EQ(icon.shapes[0].fillColor, iconRgb(0, 0xFF, 0));

    VectorIcon dataOnly;
    // Data on its own, or Figures without text, leaves no path, and with no other shape the
    // document is refused.
    EXPECT_FALSE(readXamlIcon(canvas("<Path Data=\"M0 0 L 1 1\" Stroke=\"#000\"/>"), dataOnly));
    EXPECT_FALSE(readXamlIcon(canvas("<Path><Path.Data><PathGeometry Figures=\"\"/></Path.Data></Path>"), dataOnly));
}

TEST(XamlReader, FileWithByteOrderMarkReadsTheSame) {
    TempTree tree;
    const std::string body = "<Canvas Name=\"Layer_2\" Width=\"24\" Height=\"24\"><Line X2=\"5\"/></Canvas>";
    tree.writeFile("plain.xaml", body);
    tree.writeFile("bom.xaml", "\xEF\xBB\xBF" + body);
    VectorIcon plain, marked;
    ASSERT_TRUE(loadXamlIcon(tree.enginePath("plain.xaml"), plain));
    ASSERT_TRUE(loadXamlIcon(tree.enginePath("bom.xaml"), marked));
    ASSERT_EQ(marked.shapes.size(), 1u);
    EXPECT_EQ(marked.shapes[0].x2, plain.shapes[0].x2);
    EXPECT_FALSE(loadXamlIcon(tree.enginePath("missing.xaml"), plain));
    // A failed load empties the icon it was given, so the shape read before does not linger.
    EXPECT_TRUE(plain.shapes.empty());
}
