#include "app/window/about_layout.h"

#include <gtest/gtest.h>

namespace {

TEST(AboutLayout, LinesCentredBetweenHeaderAndButton) {
    // 252 x 170 dialog units at 96 DPI with a 9 pt font: about 378 x 276 pixels.
    const AboutLayout l = layoutAbout(378, 276, 96, 150);
    EXPECT_EQ(l.okButton, (Rect{159, 240, 219, 264}));
    EXPECT_EQ(l.lines[0].width(), 156);
    EXPECT_EQ(l.lines[0].left, (378 - 156) / 2);
    const int y = 68 + (240 - 5 * 16 - 4 * 5 - 68) / 2;
    for (int i = 0; i < aboutLineCount; ++i) {
        EXPECT_EQ(l.lines[i].top, y + i * 21) << i;
        EXPECT_EQ(l.lines[i].height(), 16);
    }
    // Short texts still get 120 DIP; a wide one is capped by the dialog.
    EXPECT_EQ(layoutAbout(378, 276, 96, 10).lines[0].width(), 126);
    EXPECT_EQ(layoutAbout(378, 276, 96, 900).lines[0].width(), 378 - 24);
}

TEST(AboutLayout, HeaderScalesWithDpi) {
    AboutHeader header = placeAboutHeader(400, 96, 80);
    EXPECT_EQ(header.logo.width(), 48);
    EXPECT_EQ(header.logo.top, 10);
    EXPECT_EQ(header.logo.left, (400 - 48 - 80 - 10) / 2);
    EXPECT_EQ(header.nameLeft, header.logo.right + 10);
    header = placeAboutHeader(800, 192, 160);
    EXPECT_EQ(header.logo.width(), 96);  // header 136, logo 96
    EXPECT_EQ(header.logo.top, 20);
}

}  // namespace
