/*
 * Checks that typoRetryQuery trims a single plain word and prefixes it with fuzzy:, and returns an
 * empty string when no retry fits.
 */
#include "app/window/typo_help.h"

#include <gtest/gtest.h>

namespace {

TEST(TypoHelp, OnlyAPlainWordIsGuessedAt) {
    EXPECT_EQ(typoRetryQuery(u"repot"), u"fuzzy:repot");
    EXPECT_EQ(typoRetryQuery(u"  changlog \t"), u"fuzzy:changlog");
    // ab is refused for its length alone.
    for (std::u16string_view kept : {u"", u"ab", u"two words", u"ext:txt", u"*.txt", u"rep?rt", u"\"quoted\"",
                                     u"fuzzy:repot", u"regex:(abc"}) {
        EXPECT_EQ(typoRetryQuery(kept), u"") << std::string(kept.begin(), kept.end());
    }
}

}  // namespace
