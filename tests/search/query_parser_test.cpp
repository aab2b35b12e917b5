/*
 * Checks the query parser mainly by turning a parsed query back into one line of text and
 * comparing that with the expected line. describe() prints the text terms and hands the rest to
 * recordTerms(), which calls describe() again for the queries nested under NOT and OR. Parts that
 * are not set print nothing, so a term the parser adds by mistake shows up as extra text. Date
 * terms depend on the query clock, so the test that reads them fixes the clock before parsing and
 * describing, and clears it at the end.
 */
#include "engine/search/query_parser.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "base/utf_text.h"
#include "engine/search/date_terms.h"
#include "platform/local_time.h"

namespace {

// Commas inside a part are not escaped, so a part such as doc,x would read like two. In an
// expected text, words[report,2024] means two words, while words[annual report] is a single word
// that holds a space.
std::string join(const std::vector<std::u16string>& parts) {
    std::string out;
    for (const auto& part : parts) {
        if (!out.empty()) out += ',';
        out += wideToUtf8(part);
    }
    return out;
}

// Declared early because recordTerms() and describe() call each other for nested queries.
std::string describe(const SearchQuery& q);

// A local time as its date when it starts (or, for a high bound, ends) a
// day; otherwise as an offset from now.
std::string timeText(int64_t unixTime, bool high, int64_t now) {
    // The extreme values stand for an open end. Returning here also keeps the addition below from
    // overflowing on INT64_MAX.
    if (unixTime == (high ? INT64_MAX : INT64_MIN)) return "*";
    // High bounds are inclusive and so fall on the last second of a day. One second later is the
    // start of the next day, which lets both kinds of bound be tested in the same way.
    const int64_t day = high ? unixTime + 1 : unixTime;
    LocalDate date;
    int64_t start = 0;
    // Only a time exactly at the start of a local day is printed as a date; start == day fails for
    // any other second.
    if (localDateOf(day, date) && localDayStart(date, start) && start == day) {
        // The date is read again from the bound itself, because the one found above belongs to the
        // following day. A high bound one second before 2024-06-06 starts must print as
        // 2024-06-05.
        if (high && !localDateOf(unixTime, date)) return "?";
        char text[16];
        std::snprintf(text, sizeof text, "%04d-%02d-%02d", date.year, date.month, date.day);
        return text;
    }
    // The minus sign comes from the number, so dm:7d gives now-604800. A later time would print
    // without a plus sign.
    return "now" + std::to_string(unixTime - now);
}

// Prints in a fixed order of sort, details, folders, case texts, exclusions, alternatives and
// error, whatever order the query was typed in. Expected texts must follow this order.
std::string recordTerms(const SearchQuery& q, int64_t now) {
    std::string out;
    auto add = [&](const std::string& piece) { out += (out.empty() ? "" : " ") + piece; };
    // Indexed by the numeric value of the sort key, so the names must stay in the order of that
    // enumeration. A key added there needs its name at the same position here, or the lookup gives
    // a wrong name or reads past the end.
    static const char* const sortKeys[] = {"rank", "name", "path", "size", "ext", "modified", "created", "changed"};
    if (q.sort.given) add(std::string("sort[") + sortKeys[static_cast<int>(q.sort.key)] + (q.sort.descending ? "-desc]" : "-asc]"));
    for (const DetailTerm& d : q.details) {
        const std::string no = d.negated ? "!" : "";
        // Fields other than Size are taken as dates, and those other than Modified print as dc, so
        // a new detail field needs its own branch.
        if (d.field == DetailField::Size) {
            // Both bounds are inclusive, and the largest value stands for no upper limit: size:>1k
            // prints as size[1025..*].
            add(no + "size[" + std::to_string(d.sizeLow) + ".." +
                (d.sizeHigh == UINT64_MAX ? std::string("*") : std::to_string(d.sizeHigh)) + "]");
        } else {
            add(no + (d.field == DetailField::Modified ? "dm[" : "dc[") + timeText(d.timeLow, false, now) + ".." +
                timeText(d.timeHigh, true, now) + "]");
        }
    }
    for (const FolderTerm& f : q.folderTerms) {
        const std::string no = f.negated ? "!" : "";
        if (f.kind == FolderTermKind::Depth) {
            add(no + "depth[" + std::to_string(f.depthLow) + ".." +
                (f.depthHigh == UINT32_MAX ? std::string("*") : std::to_string(f.depthHigh)) + "]");
        } else {
            // A kind that is neither Depth nor Parent prints as infolder.
            add(no + (f.kind == FolderTermKind::Parent ? "parent[" : "infolder[") + wideToUtf8(f.path) + "]");
        }
    }
    for (const CaseText& c : q.caseTexts) add(std::string(c.inPath ? "casepath[" : "casename[") + join(c.anyOf) + "]");
    // An excluded term is a whole query of its own, so it is described in full: !tmp gives
    // not(name[tmp] words[tmp]).
    for (const SearchQuery& e : q.excluded) add("not(" + describe(e) + ")");
    // The alternatives are complete queries as well, and the outer query still prints its own
    // terms. For report|invoice the outer name is report, the first choice, and report appears
    // again inside any(...).
    if (!q.alternatives.empty()) {
        std::string choices;
        for (const SearchQuery& a : q.alternatives) choices += (choices.empty() ? "" : " | ") + describe(a);
        add("any(" + choices + ")");
    }
    // An error does not hide the terms that were parsed, so an expected text may hold both.
    if (!q.error.empty()) add("error[" + q.error + "]");
    return out;
}

// A canonical one-line form of the parsed query, naming only what is set.
std::string describe(const SearchQuery& q) {
    std::string out;
    auto add = [&](const std::string& piece) { out += (out.empty() ? "" : " ") + piece; };
    if (q.hasName) {
        // The star after the bracket is the wildcard flag and not part of the term, as in
        // name[*.txt]*.
        add("name[" + wideToUtf8(q.nameTerm) + "]" + (q.nameHasWildcard ? "*" : ""));
        if (!q.nameWords.empty()) add("words[" + join(q.nameWords) + "]");
    }
    if (q.hasPath) {
        add("path[" + wideToUtf8(q.pathTerm) + "]" + (q.pathHasWildcard ? "*" : ""));
        if (!q.pathWords.empty()) add("pathwords[" + join(q.pathWords) + "]");
    }
    if (q.hasContent) {
        // The encoding is printed as its number right after the bracket, so ansicontent:x reads
        // content[x]2.
        add("content[" + wideToUtf8(q.contentTerm) + "]" +
            std::to_string(static_cast<uint32_t>(q.contentEncoding)));
    }
    if (q.hasRegex) add("regex[" + wideToUtf8(q.regexTerm) + "]");
    if (q.hasFuzzy) add("fuzzy[" + wideToUtf8(q.fuzzyTerm) + "]");
    if (!q.extensions.empty()) {
        // Sorted so that the text does not depend on the order in which the set hands out its
        // elements.
        std::vector<std::u16string> sorted(q.extensions.begin(), q.extensions.end());
        std::sort(sorted.begin(), sorted.end());
        add("ext[" + join(sorted) + "]");
    }
    // The clock is read here, after parsing, so offsets from now come out exact only while the
    // clock is fixed.
    if (const std::string more = recordTerms(q, queryClockNow()); !more.empty()) add(more);
    return out;
}

struct ParseCase {
    const char* query;
    const char* parsed;
};

// In these cases free text becomes the name term, or the path term if it holds a separator or a
// name: term is present: NAME:Foo bar puts bar in the path. A repeated name: keeps the last value,
// while repeated ext: lists add up. A prefix with nothing after it is read as plain text. No case
// holds a date, so the clock need not be fixed.
TEST(QueryParser, ParsesTheLanguage) {
    const ParseCase cases[] = {
        {"", ""},
        {" \t  ", ""},
        {"Report 2024", "name[report 2024] words[report,2024]"},
        {"  Report \t\n 2024  ", "name[report 2024] words[report,2024]"},
        {"C:\\Users\\alice", "path[c:\\users\\alice] pathwords[c:\\users\\alice]"},
        {"docs/old", "path[docs\\old] pathwords[docs\\old]"},  // a slash separates as a backslash does
        {"NAME:Foo bar", "name[foo] words[foo] path[bar] pathwords[bar]"},
        {"name:foo path:bar baz", "name[foo] words[foo] path[bar] pathwords[bar]"},
        {"name:\"my file.txt\"", "name[my file.txt] words[my,file.txt]"},
        {"name:\"abc", "name[abc] words[abc]"},
        {"name:\"a b\"c", "name[a b] words[a,b] path[c] pathwords[c]"},
        {"name:a\"b", "name[a\"b] words[a\"b]"},
        {"foo:bar", "path[foo:bar] pathwords[foo:bar]"},
        {"xname:foo", "path[xname:foo] pathwords[xname:foo]"},
        {"name:", "path[name:] pathwords[name:]"},
        {"name:   ", "path[name:] pathwords[name:]"},
        {"name: path:x", "name[path:x] words[path:x]"},
        {"name:a name:b", "name[b] words[b]"},
        {"*.txt", "name[*.txt]*"},
        {"name:a***b**", "name[a*b*]*"},                                  // a run of stars is one
        {"report Report REPORT x report", "name[report report report x report] words[report,x]"},
        {"path:\"\u00E9 \u00C9 a\"", "path[\u00E9 \u00C9 a] pathwords[\u00E9,a]"},  // equal ignoring case
        {"path:C:\\*\\x?", "path[c:\\*\\x?]*"},
        {"regex:^IMG_\\d+", "regex[^IMG_\\d+]"},
        {"RE:x", "regex[x]"},
        {"re:\"a b\"", "regex[a b]"},
        {"fuzzy:RePrOt", "fuzzy[reprot]"},
        {"ext:.JPG;png;;", "ext[jpg,png]"},
        {"ext:folder", "ext[folder]"},
        {"ext:jpg; png", "name[png] words[png] ext[jpg]"},
        {"ext:\"jpg; png\"", "ext[jpg,png]"},
        {"ext:..jpg ext:pdf", "ext[jpg,pdf]"},
        {"ext:;", ""},
        {"content:Invoice", "content[invoice]1"},
        {"ansicontent:x", "content[x]2"},
        {"utf8content:x", "content[x]3"},
        {"utf16content:x", "content[x]4"},
        {"utf16becontent:x", "content[x]5"},
        {"name:\"  \"", "path[name:\" \"] pathwords[name:\",\"]"},
        {"report content:total ext:pdf", "name[report] words[report] content[total]1 ext[pdf]"},
        {"a  path:p   b", "path[p] pathwords[p]"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(describe(parseQuery(utf8ToWide(c.query))), c.parsed) << "query: " << c.query;
    }
}

TEST(QueryParser, WordsAndTermsFollowOnlyAsciiLowerCasing) {
    // Non-ASCII letters are not folded; the regular expression keeps its case.
    const SearchQuery q = parseQuery(u"ÄPFEL Ölig regex:\\D");
    // Only the ASCII letters P, F, E and L are lowered; Ä and Ö stay as typed.
    EXPECT_EQ(q.nameTerm, u"Äpfel Ölig");
    // Lowering this pattern would turn "not a digit" into "a digit", so its case has to survive.
    EXPECT_EQ(q.regexTerm, u"\\D");
}

TEST(QueryParser, ExtensionListsSplitOnlyAtSemicolons) {
    // The set starts with an element to show that parsing adds to it and does not clear it.
    ExtensionSet set{u"txt"};
    // Each piece loses surrounding white space and leading dots, and is dropped if nothing is
    // left, as with "..". A comma and an inner dot are kept, so doc,x and tar.gz are one extension
    // each.
    parseExtensionList(u" .PDF ; doc,x ;..;  ; Tar.GZ", set);
    EXPECT_EQ(set, (ExtensionSet{u"txt", u"pdf", u"doc,x", u"tar.gz"}));
    EXPECT_TRUE(containsFolderKeyword(parseQuery(u"ext:pdf;directory").extensions));
    // The keyword must be the whole extension; folderx merely begins with it.
    EXPECT_FALSE(containsFolderKeyword(parseQuery(u"ext:pdf;folderx").extensions));
}

// Wednesday 2024-06-05, 12:00 local time.
int64_t fixedNoon() {
    int64_t start = 0;
    // The fatal ASSERT form cannot be used in a function that returns a value, so a failure is
    // recorded and the function goes on.
    EXPECT_TRUE(localDayStart({2024, 6, 5}, start));
    // Noon keeps relative terms away from midnight. If now were the start of a day, the bound of
    // dm:7d could be one as well, and timeText() would print a date instead of now-604800.
    return start + 12 * 3600;
}

// Strict comparisons become inclusive bounds one step further in. size:>10mb is 10 * 1024 * 1024 =
// 10485760 plus one, size:<4k ends at 4095, and dm:>2024-01-01 starts on 2024-01-02. size:<0
// leaves no possible size and is an error, as are reversed ranges and dates that do not exist.
TEST(QueryParser, ReadsTheRecordTerms) {
    // Must come before the first parse, since words such as today are resolved against this time
    // and describe() measures offsets from it.
    fixQueryClock(fixedNoon());
    // Choices multiply across words: four words of four choices make 4 * 4 * 4 * 4 = 256
    // alternatives, over the limit of 64, so that query keeps its text unsplit and carries an
    // error. Under NOT, name, path and extension terms become nested queries, whereas size, date
    // and depth terms only get a negated flag. A case: term still sets the lower-cased name or
    // path and adds the text as typed beside it.
    const ParseCase cases[] = {
        // Sort: keys, aliases, directions; text ascends, values descend.
        {"sort:size", "sort[size-desc]"},
        {"SORT:Name", "sort[name-asc]"},
        {"sort:dm", "sort[modified-desc]"},
        {"sort:dc-asc", "sort[created-asc]"},
        {"sort:path-desc report", "name[report] words[report] sort[path-desc]"},
        {"sort:ext sort:changed", "sort[changed-desc]"},
        {"sort:rank-asc", "sort[rank-asc]"},
        {"sort:bigness", "error[Unknown sort in sort:bigness.]"},
        {"xsort:size", "path[xsort:size] pathwords[xsort:size]"},  // only where a term may start
        {"sort:", "path[sort:] pathwords[sort:]"},
        // Size: binary units, comparisons, ranges, empty.
        {"size:>10mb", "size[10485761..*]"},
        {"size:>=1g", "size[1073741824..*]"},
        {"size:<4k", "size[0..4095]"},
        {"size:<=4KB", "size[0..4096]"},
        {"size:10mb..1gb", "size[10485760..1073741824]"},
        {"size:..1k", "size[0..1024]"},
        {"size:1.5k", "size[1536..1536]"},
        {"size:2t", "size[2199023255552..2199023255552]"},
        {"size:12", "size[12..12]"},
        {"size:empty", "size[0..0]"},
        {"size:>1k size:<1m", "size[1025..*] size[0..1048575]"},
        {"size:>abc", "error[Unknown size in size:>abc.]"},
        {"size:<0", "error[Unknown size in size:<0.]"},
        {"size:5k..1k", "error[Unknown size in size:5k..1k.]"},
        {"size:99999999999t", "error[Unknown size in size:99999999999t.]"},
        {"size:10xb", "error[Unknown size in size:10xb.]"},
        // Dates: calendar words (weeks from Monday), dates, comparisons, ranges, spans.
        {"dm:today", "dm[2024-06-05..2024-06-05]"},
        {"dm:yesterday", "dm[2024-06-04..2024-06-04]"},
        {"dm:thisweek", "dm[2024-06-03..2024-06-09]"},
        {"dm:lastweek", "dm[2024-05-27..2024-06-02]"},
        {"dm:thismonth", "dm[2024-06-01..2024-06-30]"},
        {"dm:lastmonth", "dm[2024-05-01..2024-05-31]"},
        {"dm:thisyear", "dm[2024-01-01..2024-12-31]"},
        {"dc:lastyear", "dc[2023-01-01..2023-12-31]"},
        {"dm:2023", "dm[2023-01-01..2023-12-31]"},
        {"dm:2024-02", "dm[2024-02-01..2024-02-29]"},
        {"dm:2024-06-01", "dm[2024-06-01..2024-06-01]"},
        {"dm:>2024-01-01", "dm[2024-01-02..*]"},
        {"dm:>=2024-01-01", "dm[2024-01-01..*]"},
        {"dc:<2024-01-01", "dc[*..2023-12-31]"},
        {"dc:<=2024-01", "dc[*..2024-01-31]"},
        {"dm:2024-01-01..2024-03-31", "dm[2024-01-01..2024-03-31]"},
        {"dm:7d", "dm[now-604800..*]"},
        {"dm:5h", "dm[now-18000..*]"},
        {"dm:3w", "dm[now-1814400..*]"},
        {"dm:someday", "error[Unknown date in dm:someday.]"},
        {"dm:2023-02-29", "error[Unknown date in dm:2023-02-29.]"},
        {"dm:2024-13", "error[Unknown date in dm:2024-13.]"},
        {"dm:2024-03-01..2024-01-01", "error[Unknown date in dm:2024-03-01..2024-01-01.]"},
        // NOT: a word (name, or path with a separator), any prefixed term.
        {"!tmp report", "name[report] words[report] not(name[tmp] words[tmp])"},
        {"report !docs\\old", "name[report] words[report] not(path[docs\\old] pathwords[docs\\old])"},
        {"!ext:tmp;bak", "not(ext[bak,tmp])"},
        {"!size:>1mb", "!size[1048577..*]"},
        {"!dm:today", "!dm[2024-06-05..2024-06-05]"},
        {"!\"a b\"", "not(name[a b] words[a b])"},
        {"!path:\"x y\" z", "name[z] words[z] not(path[x y] pathwords[x,y])"},
        {"!tmp|bak", "not(name[tmp] words[tmp] any(name[tmp] words[tmp] | name[bak] words[bak]))"},
        {"!content:x", "error[Cannot leave out what !content:x asks for.]"},
        {"!size:zz", "error[Unknown size in size:zz.]"},
        {"a!b", "name[a!b] words[a!b]"},
        {"! x", "name[! x] words[!,x]"},
        {"!!x", "name[!!x] words[!!x]"},
        // OR: in free text, name:, path:, ext:; each choice a whole term.
        {"report|invoice", "name[report] words[report] any(name[report] words[report] | name[invoice] words[invoice])"},
        {"annual report|memo", "name[annual report] words[annual,report] any(name[annual report] words[annual,report] | "
                               "name[annual memo] words[annual,memo])"},
        {"name:*.txt|*.md", "name[*.txt]* any(name[*.txt]* | name[*.md]*)"},
        {"path:a/b|c", "path[a\\b] pathwords[a\\b] any(path[a\\b] pathwords[a\\b] | path[c] pathwords[c])"},
        {"ext:pdf|docx", "ext[docx,pdf]"},
        {"a|", "name[a|] words[a|]"},
        {"|", "name[|] words[|]"},
        {"a|b|c|d e|f|g|h i|j|k|l m|n|o|p", "name[a|b|c|d e|f|g|h i|j|k|l m|n|o|p] words[a|b|c|d,e|f|g|h,i|j|k|l,m|n|o|p] "
                                             "error[The query has more than 64 alternatives.]"},
        // Phrases: one word, white space as typed, no OR inside.
        {"\"annual report\"", "name[annual report] words[annual report]"},
        {"\"a  b\" 2024", "name[a  b 2024] words[a  b,2024]"},
        {"x \"a|b\"", "name[x a|b] words[x,a|b]"},
        {"\"docs/old\"", "path[docs\\old] pathwords[docs\\old]"},
        {"\"open", "name[open] words[open]"},
        {"\"\" x", "name[\"\" x] words[\"\",x]"},  // an empty phrase stays text
        {"a\"b c\"", "name[a\"b c\"] words[a\"b,c\"]"},
        // Case.
        {"case:Report", "name[report] words[report] casename[Report]"},
        {"case:name:Foo bar", "name[foo] words[foo] path[bar] pathwords[bar] casename[Foo]"},
        {"case:path:Docs/X", "path[docs\\x] pathwords[docs\\x] casepath[Docs\\X]"},
        {"case:\"Big Data\"", "name[big data] words[big data] casename[Big Data]"},
        {"case:", "path[case:] pathwords[case:]"},
        // Folders.
        {"parent:C:/Users/", "parent[C:\\Users]"},
        {"infolder:\"C:\\My Docs\"", "infolder[C:\\My Docs]"},
        {"depth:2", "depth[2..2]"},
        {"depth:<3", "depth[0..2]"},
        {"depth:>=1", "depth[1..*]"},
        {"!depth:0", "!depth[0..0]"},
        {"depth:x", "error[Unknown depth in depth:x.]"},
    };
    for (const auto& c : cases) {
        // A failed expectation does not leave the test, so the remaining cases still run and the
        // clock is still reset below.
        EXPECT_EQ(describe(parseQuery(utf8ToWide(c.query))), c.parsed) << "query: " << c.query;
    }
    // Clears the fixed time so that it does not carry over into tests that run later in the same
    // process.
    fixQueryClock(std::nullopt);
}

}  // namespace
