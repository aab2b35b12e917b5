#include "app/tray/popup_rules.h"

#include <gtest/gtest.h>

namespace {

constexpr int W = 500, H = 646, M = 8;
constexpr uint32_t dbl = 500;  // double-click time

TEST(PlacePopup, BesideABottomTaskbar) {
    const Rect taskbar{0, 1040, 1920, 1080};
    const Rect work{0, 0, 1920, 1040};
    EXPECT_EQ(placePopup(taskbar, {1488, 1044, 1512, 1076}, work, W, H, M), (Point{1250, 386}));
    EXPECT_EQ(placePopup(taskbar, {1688, 1044, 1712, 1076}, work, W, H, M), (Point{1412, 386}));
    EXPECT_EQ(placePopup(taskbar, {1888, 1044, 1912, 1076}, work, W, H, M), (Point{1412, 386}));
    EXPECT_EQ(placePopup(taskbar, {0, 1044, 24, 1076}, work, W, H, M), (Point{8, 386}));
}

TEST(PlacePopup, BesideSideAndTopTaskbars) {
    // Left: against the work area's left edge, centred vertically on the icon.
    EXPECT_EQ(placePopup({0, 0, 62, 1080}, {20, 600, 44, 624}, {62, 0, 1920, 1080}, W, H, M),
              (Point{70, 612 - 323}));
    // Near the bottom the vertical clamp wins.
    EXPECT_EQ(placePopup({0, 0, 62, 1080}, {20, 1040, 44, 1064}, {62, 0, 1920, 1080}, W, H, M),
              (Point{70, 1080 - 8 - 646}));
    // Right.
    EXPECT_EQ(placePopup({1858, 0, 1920, 1080}, {1876, 500, 1900, 524}, {0, 0, 1858, 1080}, W, H, M),
              (Point{1858 - 8 - 500, 512 - 323}));
    // Top.
    EXPECT_EQ(placePopup({0, 0, 1920, 40}, {1488, 8, 1512, 32}, {0, 40, 1920, 1080}, W, H, M), (Point{1250, 48}));
}

TEST(PlacePopup, NothingKnownCentresOnTheWorkAreaBottom) {
    const Rect work{0, 0, 1920, 1040};
    EXPECT_EQ(placePopup(work, work, work, W, H, M), (Point{710, 386}));
}

TEST(PlacePopup, TooSmallAWorkAreaKeepsTheFarEdgeAtTheMargin) {
    const Rect work{0, 0, 400, 500};
    EXPECT_EQ(placePopup({0, 500, 400, 540}, {180, 510, 200, 530}, work, W, H, M), (Point{400 - 8 - 500, 500 - 8 - 646}));
}

// A 1920 x 1080 screen with the taskbar at the bottom: at every DPI the popup
// is placed whole inside the work area, at its full size where that fits.
TEST(PopupSize, FitsTheWorkAreaAtEveryDpi) {
    const Rect taskbar{0, 1040, 1920, 1080};
    const Rect work{0, 0, 1920, 1040};
    const struct {
        int dpi;
        PopupSize size;
    } cases[] = {{96, {500, 646}}, {120, {625, 808}}, {144, {750, 969}}, {192, {1000, 1040 - 32}}, {240, {1250, 1040 - 40}}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.dpi);
        const PopupSize size = popupSize(work, c.dpi);
        EXPECT_EQ(size, c.size);
        const int margin = dip(popupMarginDip, c.dpi);
        const Point at = placePopup(taskbar, {1488, 1044, 1512, 1076}, work, size.width, size.height, margin);
        EXPECT_GE(at.y, work.top + margin);
        EXPECT_LE(at.y + size.height, work.bottom - margin);
        EXPECT_GE(at.x, work.left + margin);
        EXPECT_LE(at.x + size.width, work.right - margin);
    }
    // A narrow monitor takes width off as well; no work area known: the full size.
    EXPECT_EQ(popupSize({0, 0, 1024, 768}, 240), (PopupSize{1024 - 40, 768 - 40}));
    EXPECT_EQ(popupSize({}, 144), (PopupSize{750, 969}));
}

TEST(PopupSize, ADpiChangeKeepsTheSuggestedRectangleWhereItFits) {
    const Rect work{0, 0, 1920, 1040};
    EXPECT_EQ(fitPopupRect({100, 50, 850, 1019}, work, 144), (Rect{100, 50, 850, 1019}));
    // The full popup at 192 DPI: shortened and moved down to the margin.
    EXPECT_EQ(fitPopupRect({100, 50, 1100, 1342}, work, 192), (Rect{100, 16, 1100, 1024}));
    // A second monitor to the right: kept inside that one.
    EXPECT_EQ(fitPopupRect({3700, 900, 4200, 1546}, {1920, 0, 3840, 1080}, 96), (Rect{3332, 426, 3832, 1072}));
}

TEST(TogglePopup, TwoTogglesFortyMillisecondsApartActOnce) {
    PopupClickState state;
    EXPECT_EQ(decideToggle(state, 10000, false, 0), ToggleAction::Show);
    EXPECT_EQ(decideToggle(state, 10040, true, 0), ToggleAction::Refuse);
    EXPECT_EQ(state.lastToggleTick, 10000u);  // a refusal inside 50 ms touches nothing
    EXPECT_EQ(decideToggle(state, 10051, true, 0), ToggleAction::Hide);
    EXPECT_TRUE(state.hideRequested);
}

TEST(TogglePopup, AClickRightAfterAFocusLossHideLeavesThePopupClosed) {
    PopupClickState state;
    ASSERT_EQ(decideToggle(state, 5000, false, dbl), ToggleAction::Show);
    // Clicking the icon takes the focus first: the popup hides, then the click arrives.
    EXPECT_TRUE(decideDeactivationHide(state, 9000, 9000, true, false, dbl));
    EXPECT_EQ(decideToggle(state, 9100, false, dbl), ToggleAction::Refuse);
    EXPECT_EQ(state.swallowClicks, 0);
    // A later click shows it again.
    EXPECT_EQ(decideToggle(state, 9500, false, dbl), ToggleAction::Show);
}

TEST(TogglePopup, ATaskbarClickSwallowsTheNextTrayClickOnly) {
    PopupClickState state;
    EXPECT_TRUE(decideDeactivationHide(state, 1000, 1000, true, false, dbl));
    // The deactivation tick is older than 250 ms, the swallow is still counted.
    EXPECT_EQ(decideToggle(state, 1400, false, dbl), ToggleAction::Refuse);
    EXPECT_EQ(decideToggle(state, 1500, false, dbl), ToggleAction::Show);
}

TEST(TogglePopup, TicksWrapAround) {
    PopupClickState state;
    state.lastToggleTick = 0xFFFFFFF0u;
    EXPECT_EQ(decideToggle(state, 0x10u, false, dbl), ToggleAction::Refuse);  // 32 ms later across the wrap
    EXPECT_EQ(decideToggle(state, 0x100u, false, dbl), ToggleAction::Show);
}

TEST(Deactivation, TheTrayToggleAndKeepOpenDoNotHide) {
    PopupClickState state;
    ASSERT_EQ(decideToggle(state, 100, false, dbl), ToggleAction::Show);
    ASSERT_EQ(decideToggle(state, 1000, true, dbl), ToggleAction::Hide);
    EXPECT_FALSE(decideDeactivationHide(state, 1001, 1001, true, false, dbl));
    EXPECT_FALSE(state.hideRequested);
    EXPECT_EQ(state.deactivationHideTick, 0u);

    keepOpen(state, 50000);
    EXPECT_FALSE(decideDeactivationHide(state, 51000, 51000, false, false, dbl));  // the dialog takes the focus
    EXPECT_EQ(state.keepOpenUntil, 0u);
    EXPECT_TRUE(decideDeactivationHide(state, 51500, 51500, false, false, dbl));   // the second loss hides

    keepOpen(state, 60000);
    EXPECT_TRUE(decideDeactivationHide(state, 62500, 62500, false, false, dbl));   // past the deadline
    EXPECT_EQ(state.keepOpenCount, 0);
}

TEST(TogglePopup, ADoubleClickLeavesThePopupOpen) {
    PopupClickState state;
    ASSERT_EQ(decideToggle(state, 1000, false, dbl), ToggleAction::Show);
    // The second click takes the focus from the popup first: no hide.
    EXPECT_FALSE(decideDeactivationHide(state, 1300, 1300, true, false, dbl));
    EXPECT_EQ(decideToggle(state, 1310, true, dbl), ToggleAction::Keep);
    // A later click closes it as usual.
    EXPECT_EQ(decideToggle(state, 2500, true, dbl), ToggleAction::Hide);
    // After the double-click time a click hides it.
    ASSERT_EQ(decideToggle(state, 5000, false, dbl), ToggleAction::Show);
    EXPECT_EQ(decideToggle(state, 5600, true, dbl), ToggleAction::Hide);
}

TEST(Deactivation, TheFocusGoingToAWindowOfThePopupNeverHidesIt) {
    PopupClickState state;
    ASSERT_EQ(decideToggle(state, 100, false, dbl), ToggleAction::Show);
    // The Delete question, a rename error, About, the elevation question.
    for (uint32_t t : {5000u, 6000u, 7000u}) {
        EXPECT_FALSE(decideDeactivationHide(state, t, t, false, true, dbl));
        EXPECT_EQ(state.deactivationHideTick, 0u);
    }
    // A kept-open count is not used up by them.
    keepOpen(state, 8000);
    EXPECT_FALSE(decideDeactivationHide(state, 8100, 8100, false, true, dbl));
    EXPECT_EQ(state.keepOpenCount, 1);
    EXPECT_TRUE(decideDeactivationHide(state, 9000, 9000, false, false, dbl) == false);
    EXPECT_TRUE(decideDeactivationHide(state, 9100, 9100, false, false, dbl));
}

}  // namespace
