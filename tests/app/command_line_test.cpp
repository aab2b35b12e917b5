/*
 * Covers the round trip of a query and a scope folder through a command line, and the decisions
 * around running elevated. Text is quoted by quoteArgument, joined by buildRelaunchParameters and
 * read back by readOption, so the quoting and reading rules must change together. The elevation
 * checks are pure decisions on a stored answer that may be absent.
 */
#include "app/main/command_line.h"

#include <gtest/gtest.h>

#include "app/main/elevation_choice.h"

namespace {

struct OptionCase {
    const char16_t* line;
    const char16_t* name;
    bool found;
    const char16_t* value;
};

TEST(ReadOption, ReadsTheFormsOfTheCommandLine) {
    // An unquoted value ends at a space but not at a tab, and a missing closing quote lets it run
    // to the end. A backslash escapes only a quote, so a\b\c comes back whole. Names match by
    // exact case, need the equals sign, and the first of two wins.
    const OptionCase cases[] = {
        {uR"(C:\k.exe --query=hello world)", u"--query", true, u"hello"},
        {uR"(C:\k.exe --query="hello world")", u"--query", true, u"hello world"},
        {uR"(C:\k.exe --query="say \"hi\" now" --scope-folder=D:\x)", u"--query", true, uR"(say "hi" now)"},
        {uR"(C:\k.exe --query="a\b\c")", u"--query", true, uR"(a\b\c)"},
        {uR"(C:\k.exe --query="open to the end)", u"--query", true, u"open to the end"},
        {uR"(C:\k.exe --query=)", u"--query", true, u""},
        {uR"(C:\k.exe --query hello)", u"--query", false, u""},
        {uR"(C:\k.exe --QUERY=x)", u"--query", false, u""},
        {uR"(C:\k.exe --query=tab	inside)", u"--query", true, u"tab\tinside"},
        {uR"(C:\k.exe --query=first --query=second)", u"--query", true, u"first"},
        {uR"(C:\k.exe --scope-folder="C:\My Files" --query=x)", u"--scope-folder", true, uR"(C:\My Files)"},
        {u"--q", u"--query", false, u""},
    };
    for (const OptionCase& c : cases) {
        // Starting from a stale value shows that a miss empties the output instead of leaving the
        // caller's old text in it.
        std::u16string value = u"stale";
        EXPECT_EQ(readOption(c.line, c.name, value), c.found) << std::string(c.line, c.line + 10);
        EXPECT_EQ(value, c.value);
    }
}

TEST(QuoteArgument, QuotesOnlyWhenNeededAndReadsBack) {
    EXPECT_EQ(quoteArgument(u"plain"), u"plain");
    EXPECT_EQ(quoteArgument(u"a b"), u"\"a b\"");
    EXPECT_EQ(quoteArgument(u"a\tb"), u"\"a\tb\"");
    // Five units grow to eight: two outer quotes and one backslash before the inner quote.
    const std::u16string quoted = quoteArgument(u"a\"b c");
    EXPECT_EQ(quoted, u"\"a\\\"b c\"");
    EXPECT_EQ(quoted.size(), 8u);
    EXPECT_EQ(quoteArgument(uR"(C:\dir\)"), uR"(C:\dir\)");  // backslashes are not doubled

    for (const char16_t* text : {u"a b", u"a\"b c", uR"(C:\My Files\x.txt)", u"\"\""}) {
        std::u16string value;
        ASSERT_TRUE(readOption(u"k.exe --query=" + quoteArgument(text), u"--query", value));
        EXPECT_EQ(value, text);
    }
}

TEST(RelaunchParameters, CarryTheQueryAndTheScope) {
    // Each option brings its own leading space and is left out when its text is empty, so two
    // empty texts give no parameters at all.
    EXPECT_EQ(buildRelaunchParameters(u"a b", uR"(C:\My Files)"), uR"( --query="a b" --scope-folder="C:\My Files")");
    EXPECT_EQ(buildRelaunchParameters(u"report", u""), u" --query=report");
    EXPECT_EQ(buildRelaunchParameters(u"", uR"(D:\x)"), uR"( --scope-folder=D:\x)");
    EXPECT_EQ(buildRelaunchParameters(u"", u""), u"");
}

TEST(CommandLineOptions, PendingWhenEitherOptionIsThere) {
    EXPECT_FALSE(readCommandLineOptions(u"k.exe").pending);
    const CommandLineOptions options = readCommandLineOptions(uR"(k.exe --scope-folder="C:\a b" --query=x)");
    EXPECT_TRUE(options.pending);
    EXPECT_EQ(options.query, u"x");
    EXPECT_EQ(options.scopeFolder, uR"(C:\a b)");
    // Pending depends on the option being present, not on its text, so an empty query still
    // counts.
    EXPECT_TRUE(readCommandLineOptions(u"k.exe --query=").pending);
}

TEST(ElevationConsent, StoredAnswersDecideTheStep) {
    EXPECT_EQ(consentStep(true, std::nullopt), ConsentStep::AlreadyElevated);
    // Being elevated already is decided before the stored answer is looked at, so even a refusal
    // does not matter here.
    EXPECT_EQ(consentStep(true, consentDeclined), ConsentStep::AlreadyElevated);
    EXPECT_EQ(consentStep(false, consentDeclined), ConsentStep::Declined);
    EXPECT_EQ(consentStep(false, consentAgreed), ConsentStep::Relaunch);
    EXPECT_EQ(consentStep(false, std::nullopt), ConsentStep::Ask);
    // A stored number that is neither answer is treated like no answer, and the question is asked
    // again.
    EXPECT_EQ(consentStep(false, 7u), ConsentStep::Ask);

    EXPECT_TRUE(continuesToWindow(ElevationOutcome::Declined));
    EXPECT_TRUE(continuesToWindow(ElevationOutcome::RelaunchFailed));
    EXPECT_FALSE(continuesToWindow(ElevationOutcome::RelaunchStarted));
    EXPECT_TRUE(waitsForMutex(true, consentAgreed));
    EXPECT_FALSE(waitsForMutex(true, std::nullopt));
    EXPECT_FALSE(waitsForMutex(false, consentAgreed));
}

}  // namespace
