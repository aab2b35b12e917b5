/*
 * Checks which colour is taken as an icon's accent, by parsing small SVG bodies and comparing the
 * result with the expected colour.
 */
#include "icons/icon_accent.h"

#include <gtest/gtest.h>

#include "base/utf_text.h"
#include "icons/svg_reader.h"

TEST(IconAccent, FirstOwnStrokeElseFillOfAnUnstrokedShape) {
    constexpr IconColor fallback = iconRgb(0x78, 0x56, 0xFF);
    struct Case {
        const char* shapes;
        IconColor expected;
    };
    // Shape order decides: in the second row the blue fill of the unstroked circle wins over the
    // later red stroke. The third row passes over a line with no colour of its own, and in the
    // last neither the grey stroke nor the path without a fill counts, which leaves the fallback.
    const Case cases[] = {
        {"<line x2=\"1\" stroke=\"#ff0000\"/><line x2=\"1\" stroke=\"#00ff00\"/>", iconRgb(0xFF, 0, 0)},
        {"<circle r=\"2\" fill=\"#0000ff\" stroke=\"none\"/><line x2=\"1\" stroke=\"#ff0000\"/>", iconRgb(0, 0, 0xFF)},
        {"<line x2=\"1\"/><line x2=\"2\" fill=\"none\" stroke=\"#00ff00\"/>", iconRgb(0, 0xFF, 0)},
        {"<line x2=\"1\" stroke=\"#606060\"/><path d=\"M0 0\" stroke=\"none\"/>", fallback},
    };
    for (const Case& c : cases) {
        VectorIcon icon;
        ASSERT_TRUE(readSvgIcon(utf8ToWide(std::string("<svg viewBox=\"0 0 24 24\">") + c.shapes + "</svg>"), icon));
        EXPECT_EQ(iconAccentColor(icon, fallback), c.expected) << c.shapes;
    }
}
