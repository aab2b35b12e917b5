#include "app/window/round_coverage.h"

#include <gtest/gtest.h>

namespace {

TEST(RoundCoverage, CornersBlendAndTheRestIsSolid) {
    // 20 x 10 with a radius of 4: the corner pixel lies outside, the curve
    // is partly covered, the middle and the straight edges wholly.
    EXPECT_EQ(roundRectCoverage(20, 10, 4, 0, 0), 0);
    for (const auto& [x, y] : {std::pair{1, 1}, {18, 1}, {1, 8}, {18, 8}}) {
        const int c = roundRectCoverage(20, 10, 4, x, y);
        EXPECT_GT(c, 0) << x << "," << y;
        EXPECT_LT(c, 255) << x << "," << y;
    }
    EXPECT_EQ(roundRectCoverage(20, 10, 4, 10, 0), 255);
    EXPECT_EQ(roundRectCoverage(20, 10, 4, 0, 5), 255);
    EXPECT_EQ(roundRectCoverage(20, 10, 4, 10, 5), 255);
    // Symmetric corners.
    EXPECT_EQ(roundRectCoverage(20, 10, 4, 1, 1), roundRectCoverage(20, 10, 4, 18, 8));
    // Outside the rectangle, and a radius of 0 is a plain rectangle.
    EXPECT_EQ(roundRectCoverage(20, 10, 4, 20, 5), 0);
    EXPECT_EQ(roundRectCoverage(20, 10, 0, 0, 0), 255);
    // A radius larger than the shape allows is cut to half its short side.
    EXPECT_EQ(roundRectCoverage(20, 10, 50, 10, 0), 255);
}

TEST(RoundCoverage, BlendRoundsToNearest) {
    EXPECT_EQ(blendChannel(0xE8, 0xF5, 255), 0xE8);
    EXPECT_EQ(blendChannel(0xE8, 0xF5, 0), 0xF5);
    EXPECT_EQ(blendChannel(0, 255, 128), 127);
}

}  // namespace
