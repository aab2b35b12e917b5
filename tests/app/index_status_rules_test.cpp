/*
 * Checks the rules behind the status line and the refresh of a visible query when the index
 * changes. Several states can hold at once, so the status tests fix their priority: errors and
 * running work hide the match count, and a notice hides the count but not a search. The refresh
 * tests decide from readiness, revisions and whether the query has any text.
 */
#include "app/window/index_status_rules.h"

#include <gtest/gtest.h>

namespace {

TEST(StatusText, FirstApplicableStateWins) {
    // Every state is set at once, then the one that won is cleared at each step, so each text
    // proves its rank over all that remain. 1234 is the progress count and 7 the number of
    // matches.
    StatusInputs all{u"Unable to open volume C:", true, true, true, true, 1234, 7};
    EXPECT_EQ(statusText(all), u"Index error: Unable to open volume C:");
    all.engineError = u"";
    EXPECT_EQ(statusText(all), u"Searching...");
    all.searching = false;
    EXPECT_EQ(statusText(all), u"Sleeping...");
    all.sleeping = false;
    EXPECT_EQ(statusText(all), u"Indexing Progress 1234");
    all.indexing = false;
    EXPECT_EQ(statusText(all), u"Matches 7");
    all.ready = false;
    EXPECT_EQ(statusText(all), u"Waiting for index...");
    StatusInputs progress;
    progress.indexing = true;
    EXPECT_EQ(statusText(progress), u"Indexing Progress 0");
    StatusInputs many;
    many.ready = true;
    many.matches = 1234567;
    EXPECT_EQ(statusText(many), u"Matches 1234567");  // no separators
}

TEST(StatusText, LoadingAndACappedAnswer) {
    StatusInputs in;
    // Sleeping and loading are both set along with a ready answer: sleeping must win first, then
    // loading, and only then the count.
    in.sleeping = true;
    in.loading = true;
    in.ready = true;
    in.matches = 2000;
    in.capped = true;
    EXPECT_EQ(statusText(in), u"Sleeping...");
    in.sleeping = false;
    EXPECT_EQ(statusText(in), u"Loading index...");
    in.loading = false;
    EXPECT_EQ(statusText(in), u"Matches 2000+");
    in.matches = 37;  // the scope kept 37 of more than the engine gave
    EXPECT_EQ(statusText(in), u"Matches 37+");
    in.capped = false;
    EXPECT_EQ(statusText(in), u"Matches 37");
}

TEST(StatusText, ACommandsNoticeStandsOverTheCountButNotOverWork) {
    StatusInputs in;
    in.ready = true;
    in.matches = 3;
    in.notice = u"Path copied";
    // The query error is set as well, to show that the notice outranks it.
    in.queryError = u"bad term";
    EXPECT_EQ(statusText(in), u"Path copied");
    in.searching = true;
    EXPECT_EQ(statusText(in), u"Searching...");
}

TEST(StatusText, AFuzzyGuessIsMarkedAsOne) {
    StatusInputs in;
    in.ready = true;
    in.matches = 3;
    in.suggestions = true;
    EXPECT_EQ(statusText(in), u"No matches. Did you mean these 3?");
    in.capped = true;
    EXPECT_EQ(statusText(in), u"No matches. Did you mean these 3+?");
}

TEST(RightsErrors, NamedInAnyLetterCase) {
    EXPECT_TRUE(namesMissingRights(u"Failed to open volume (0x00000005 ACCESS DENIED)"));
    EXPECT_TRUE(namesMissingRights(u"Run as Administrator to index C:"));
    EXPECT_TRUE(namesMissingRights(u"Unable To Open Volume D:"));
    EXPECT_FALSE(namesMissingRights(u"The journal query failed (0x00000032)"));
    EXPECT_FALSE(namesMissingRights(u""));
    // The phrase is matched literally apart from letter case, so the doubled space makes it miss.
    EXPECT_FALSE(namesMissingRights(u"access  denied"));
}

TEST(IndexStateRefresh, WhenTheVisibleQueryRunsAgain) {
    // The two numbers are the current revision and the one last seen. Unless forced, a refresh
    // needs a ready index and a query with text, and then either readiness that is new or a
    // changed revision: 6 after 5 refreshes, 5 after 5 does not.
    struct Case {
        IndexStateInputs in;
        bool refresh;
        const char* what;
    } cases[] = {
        {{true, false, false, 0, 0, false}, true, "forced after a start, even blank and not ready"},
        {{false, false, false, 5, 0, true}, false, "not ready"},
        {{false, true, false, 5, 5, true}, true, "just became ready"},
        {{false, true, false, 5, 5, false}, false, "just ready, blank query"},
        {{false, true, true, 6, 5, true}, true, "new revision"},
        {{false, true, true, 5, 5, true}, false, "same revision"},
        {{false, true, true, 0, 5, true}, false, "revision 0 is no change"},
    };
    for (const Case& c : cases) EXPECT_EQ(refreshOnIndexState(c.in), c.refresh) << c.what;
}

TEST(IndexStateRefresh, BlankMeansWhiteSpaceOnly) {
    EXPECT_FALSE(hasNonBlank(u""));
    EXPECT_FALSE(hasNonBlank(u" \t\r\n"));
    EXPECT_TRUE(hasNonBlank(u"  a "));
}

}  // namespace
