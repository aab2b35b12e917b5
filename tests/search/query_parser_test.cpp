#include "engine/search/query_parser.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "base/utf_text.h"

namespace {

std::string join(const std::vector<std::u16string>& parts) {
    std::string out;
    for (const auto& part : parts) {
        if (!out.empty()) out += ',';
        out += wideToUtf8(part);
    }
    return out;
}

// A canonical one-line form of the parsed query, naming only what is set.
std::string describe(const SearchQuery& q) {
    std::string out;
    auto add = [&](const std::string& piece) { out += (out.empty() ? "" : " ") + piece; };
    if (q.hasName) {
        add("name[" + wideToUtf8(q.nameTerm) + "]" + (q.nameHasWildcard ? "*" : ""));
        if (!q.nameWords.empty()) add("words[" + join(q.nameWords) + "]");
    }
    if (q.hasPath) {
        add("path[" + wideToUtf8(q.pathTerm) + "]" + (q.pathHasWildcard ? "*" : ""));
        if (!q.pathWords.empty()) add("pathwords[" + join(q.pathWords) + "]");
    }
    if (q.hasContent) {
        add("content[" + wideToUtf8(q.contentTerm) + "]" +
            std::to_string(static_cast<uint32_t>(q.contentEncoding)));
    }
    if (q.hasRegex) add("regex[" + wideToUtf8(q.regexTerm) + "]");
    if (q.hasFuzzy) add("fuzzy[" + wideToUtf8(q.fuzzyTerm) + "]");
    if (!q.extensions.empty()) {
        std::vector<std::u16string> sorted(q.extensions.begin(), q.extensions.end());
        std::sort(sorted.begin(), sorted.end());
        add("ext[" + join(sorted) + "]");
    }
    return out;
}

struct ParseCase {
    const char* query;
    const char* parsed;
};

TEST(QueryParser, ParsesTheLanguage) {
    const ParseCase cases[] = {
        {"", ""},
        {" \t  ", ""},
        {"Report 2024", "name[report 2024] words[report,2024]"},
        {"  Report \t\n 2024  ", "name[report 2024] words[report,2024]"},
        {"C:\\Users\\alice", "path[c:\\users\\alice] pathwords[c:\\users\\alice]"},
        {"docs/old", "path[docs/old] pathwords[docs/old]"},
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
    EXPECT_EQ(q.nameTerm, u"Äpfel Ölig");
    EXPECT_EQ(q.regexTerm, u"\\D");
}

TEST(QueryParser, ExtensionListsSplitOnlyAtSemicolons) {
    ExtensionSet set{u"txt"};
    parseExtensionList(u" .PDF ; doc,x ;..;  ; Tar.GZ", set);
    EXPECT_EQ(set, (ExtensionSet{u"txt", u"pdf", u"doc,x", u"tar.gz"}));
    EXPECT_TRUE(containsFolderKeyword(parseQuery(u"ext:pdf;directory").extensions));
    EXPECT_FALSE(containsFolderKeyword(parseQuery(u"ext:pdf;folderx").extensions));
}

}  // namespace
