#include "app/history/query_history.h"

#include <gtest/gtest.h>

#include "app/window/key_map.h"

namespace {

using Entries = std::vector<std::u16string>;

TEST(QueryHistory, KeepsFiftyDistinctQueriesNewestFirst) {
    QueryHistory h;
    EXPECT_TRUE(rememberQuery(h, u"alpha"));
    EXPECT_TRUE(rememberQuery(h, u"beta"));
    EXPECT_TRUE(rememberQuery(h, u"alpha"));  // moves up, not twice
    EXPECT_EQ(h.entries, (Entries{u"alpha", u"beta"}));
    for (std::u16string_view skipped : {u"", u"  \t", u"two\nlines"}) EXPECT_FALSE(rememberQuery(h, skipped));
    EXPECT_EQ(h.entries.size(), 2u);
    for (int i = 0; i < 60; ++i) {
        const std::string digits = std::to_string(i);
        rememberQuery(h, u"q" + std::u16string(digits.begin(), digits.end()));
    }
    ASSERT_EQ(h.entries.size(), historyLimit);
    EXPECT_EQ(h.entries.front(), u"q59");
    EXPECT_EQ(h.entries.back(), u"q10");
    // A stored list is checked the same way.
    EXPECT_EQ(historyFromEntries({u"a", u"", u"a", u"b\r", u"c"}).entries, (Entries{u"a", u"c"}));
    EXPECT_EQ(historyFromEntries(h.entries).entries.size(), historyLimit);
}

// Keys pressed in the box, each giving the box's text after it.
TEST(QueryHistory, UpAndDownWalkTheListAndShiftDeleteForgets) {
    QueryHistory h = historyFromEntries({u"newest", u"middle", u"oldest"});
    std::u16string box;
    auto press = [&](unsigned key, bool shift = false) {
        const HistoryStep step = historyStep(h, key, false, shift, box);
        if (const auto text = applyHistoryStep(h, step, box)) box = *text;
        return box;
    };
    EXPECT_EQ(press(keys::down), u"");  // nothing recalled: Down is the list's
    EXPECT_EQ(press(keys::up), u"newest");
    EXPECT_EQ(press(keys::up), u"middle");
    EXPECT_EQ(press(keys::up), u"oldest");
    EXPECT_EQ(press(keys::up), u"oldest");  // the oldest stays
    EXPECT_EQ(press(keys::down), u"middle");
    EXPECT_EQ(press(keys::del, true), u"oldest");  // forgotten: the next older takes its place
    EXPECT_EQ(h.entries, (Entries{u"newest", u"oldest"}));
    EXPECT_EQ(press(keys::del, true), u"");  // the last one: the box empties
    EXPECT_EQ(h.entries, (Entries{u"newest"}));
    EXPECT_EQ(press(keys::up), u"newest");
    EXPECT_EQ(press(keys::down), u"");  // past the newest: the empty box

    // Typed text, Ctrl, and Delete without Shift are the box's and the list's.
    EXPECT_EQ(historyStep(h, keys::up, false, false, u"typed"), HistoryStep::None);
    EXPECT_EQ(historyStep(h, keys::up, true, false, u""), HistoryStep::None);
    box = u"newest";
    h.recalled = 0;
    EXPECT_EQ(historyStep(h, keys::del, false, false, box), HistoryStep::None);
    EXPECT_EQ(historyStep(QueryHistory{}, keys::up, false, false, u""), HistoryStep::None);
    // Remembering ends the recall.
    rememberQuery(h, u"fresh");
    EXPECT_EQ(h.recalled, -1);
}

}  // namespace
