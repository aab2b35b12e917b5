/*
 * Pins three rules of the blank search box: which view it shows, how browsed rows are ordered by
 * time, and which recent query a y coordinate hits. The line count and the hit test take the same
 * list geometry, so both must agree on the last whole line.
 */
#include "app/window/browse_rule.h"

#include <gtest/gtest.h>

namespace {

TEST(BrowseRule, TheEmptyBoxBrowsesWhatTheTogglesOrTheScopeSelect) {
    CategorySelection none{};
    CategorySelection images{};
    images[viewImage] = true;
    EXPECT_EQ(emptyBoxView(images, u"", 0), EmptyBoxView::Browse);
    EXPECT_EQ(emptyBoxView(none, u"C:\\data", 3), EmptyBoxView::Browse);
    EXPECT_EQ(emptyBoxView(none, u"", 3), EmptyBoxView::RecentQueries);
    EXPECT_EQ(emptyBoxView(none, u"", 0), EmptyBoxView::Nothing);
}

TEST(BrowseRule, NewestFirstKeepsTiesInOrder) {
    // Rows a to d get the times 100, 300, 100 and 200, so the order is b, d, a, c. That a stays
    // before c shows the sort must be stable.
    std::vector<ResultRow> rows(4);
    const int64_t times[] = {100, 300, 100, 200};
    for (size_t i = 0; i < rows.size(); ++i) {
        rows[i].name = std::u16string(1, static_cast<char16_t>(u'a' + i));
        rows[i].modifiedUnix = times[i];
    }
    sortNewestFirst(rows);
    std::u16string order;
    for (const ResultRow& row : rows) order += row.name;
    EXPECT_EQ(order, u"bdac");
}

TEST(BrowseRule, RecentQueryLinesFitTheListAndAreHitByLine) {
    // Lines of 30 from 40 down in a list 200 high: 5 fit.
    EXPECT_EQ(recentQueryLines(8, 200, 40, 30), 5u);
    EXPECT_EQ(recentQueryLines(2, 200, 40, 30), 2u);
    EXPECT_EQ(recentQueryLines(8, 30, 40, 30), 0u);
    EXPECT_EQ(recentQueryAt(39, 8, 200, 40, 30), std::nullopt);
    EXPECT_EQ(recentQueryAt(40, 8, 200, 40, 30), 0u);
    EXPECT_EQ(recentQueryAt(99, 8, 200, 40, 30), 1u);
    EXPECT_EQ(recentQueryAt(189, 8, 200, 40, 30), 4u);
    EXPECT_EQ(recentQueryAt(195, 8, 200, 40, 30), std::nullopt);  // past the last whole line
    EXPECT_EQ(recentQueryAt(75, 1, 200, 40, 30), std::nullopt);   // below the only query
}

}  // namespace
