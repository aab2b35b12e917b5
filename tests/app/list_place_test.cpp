#include "app/window/list_place.h"

#include <gtest/gtest.h>

namespace {

std::vector<ResultRow> rows(std::initializer_list<const char16_t*> names) {
    std::vector<ResultRow> all;
    for (const char16_t* name : names) {
        ResultRow row;
        row.name = name;
        row.fullPath = std::u16string(u"C:\\d\\") + name;
        all.push_back(row);
    }
    return all;
}

TEST(ListPlace, SelectionAndTopRowFollowTheirPaths) {
    const auto before = rows({u"a", u"b", u"c", u"d", u"e", u"f"});
    const struct {
        std::vector<ResultRow> fresh;
        ListPlace place, expected;
    } cases[] = {
        // Unchanged answer: nothing moves.
        {before, {3, 2}, {3, 2}},
        // A new row in front: both move down by one.
        {rows({u"new", u"a", u"b", u"c", u"d", u"e", u"f"}), {3, 2}, {4, 3}},
        // The selected item is gone: no selection, never another item.
        {rows({u"a", u"b", u"c", u"e", u"f"}), {3, 2}, {-1, 2}},
        // The top row is gone: the next one below it that is still there.
        {rows({u"a", u"b", u"d", u"e"}), {3, 2}, {2, 2}},
        // Everything from the top down is gone: the last one above it.
        {rows({u"a", u"b"}), {-1, 2}, {-1, 1}},
        // Nothing kept.
        {rows({u"x", u"y"}), {1, 1}, {-1, 0}},
        {{}, {1, 1}, {-1, 0}},
    };
    for (const auto& c : cases) {
        const ListPlace after = keepListPlace(before, c.place, c.fresh);
        EXPECT_EQ(after.selected, c.expected.selected) << c.fresh.size();
        EXPECT_EQ(after.top, c.expected.top) << c.fresh.size();
    }
    // From an empty list.
    EXPECT_EQ(keepListPlace({}, {-1, 0}, before), (ListPlace{-1, 0}));
}

TEST(ListPlace, LoadedDetailsStayWithTheirPath) {
    auto old = rows({u"a", u"b", u"c"});
    old[0].sizeText = u"1.5 KB";
    old[0].modifiedText = u"2026-01-02 03:04";
    old[0].detailsLoaded = true;
    old[1].detailsRequested = true;  // its worker's batch is dropped with the rows
    auto fresh = rows({u"b", u"a"});
    carryDetails(old, fresh);
    EXPECT_TRUE(fresh[1].detailsLoaded);
    EXPECT_EQ(fresh[1].sizeText, u"1.5 KB");
    EXPECT_EQ(fresh[1].modifiedText, u"2026-01-02 03:04");
    EXPECT_FALSE(fresh[0].detailsLoaded);
    EXPECT_FALSE(fresh[0].detailsRequested);
}

}  // namespace
