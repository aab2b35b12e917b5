#include "app/window/query_error.h"

#include <gtest/gtest.h>

#include "app/window/index_status_rules.h"

namespace {

constexpr std::u16string_view invalid = u"Invalid regex query.";
constexpr std::u16string_view live = u"Live updates stopped watching this drive's folders.";

TEST(QueryError, TheErrorASearchLeftBelongsToItsAnswer) {
    const struct {
        size_t rows;
        std::u16string_view before, after, shown, error;
    } cases[] = {
        {0, u"", invalid, u"", invalid},            // regex:(abc
        {0, live, invalid, u"", invalid},           // after an index error
        {0, invalid, invalid, invalid, invalid},    // regex:(abcd, failing the same way again
        {3, invalid, invalid, invalid, u""},        // a valid query: rows are never a failure
        {0, u"", u"", invalid, u""},                // an engine that cleared its error on success
        {0, live, live, u"", u""},                  // no matches beside an index error
        {0, invalid, invalid, u"", u""},            // an old text no answer on screen failed with
    };
    for (const auto& c : cases) {
        EXPECT_EQ(queryErrorOf(c.rows, c.before, c.after, c.shown), c.error)
            << c.rows << " " << c.before.size() << " " << c.after.size();
    }
}

// regex:(abc, then a valid search: the error shows with the first answer as a
// query error, the next answer clears it, and the text the engine keeps is
// never shown as an index error; a real index error still is.
TEST(QueryError, ShownWithItsAnswerAndClearedByTheNext) {
    QueryErrors errors;
    StatusInputs in;
    in.ready = true;
    const auto status = [&](std::u16string_view engineError) {
        in.engineError = indexErrorOf(engineError, errors);
        in.queryError = errors.shown;
        return statusText(in);
    };
    takeAnswerError(errors, queryErrorOf(0, u"", invalid, errors.shown));
    EXPECT_EQ(status(invalid), u"Query error: Invalid regex query.");
    in.searching = true;  // the next text is being searched
    EXPECT_EQ(status(invalid), u"Searching...");
    in.searching = false;
    in.matches = 4;
    takeAnswerError(errors, queryErrorOf(4, invalid, invalid, errors.shown));
    EXPECT_EQ(status(invalid), u"Matches 4");
    EXPECT_EQ(status(live), u"Index error: Live updates stopped watching this drive's folders.");
    EXPECT_EQ(status(u"Left out 3 names a path cannot carry (see README: Names left out)."), u"Matches 4");
    takeAnswerError(errors, u"");  // a cleared box
    EXPECT_EQ(status(u""), u"Matches 4");
}

}  // namespace
