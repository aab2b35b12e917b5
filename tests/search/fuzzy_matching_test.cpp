#include "engine/search/fuzzy_matching.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "base/ascii.h"
#include "base/file_categories.h"
#include "base/path_text.h"
#include "base/utf_text.h"
#include "base/white_space.h"
#include "engine/search/name_matching.h"
#include "engine/search/query_parser.h"
#include "engine/search/ranking.h"
#include "engine/search/search.h"
#include "tests/support/installed_records.h"
#include "tests/support/reference_fuzzy.h"
#include "tests/support/synthetic_index.h"

namespace {

SearchQuery fuzzyQuery(std::u16string_view term) {
    SearchQuery query;
    query.fuzzyTerm = asciiLower(term);
    query.hasFuzzy = !query.fuzzyTerm.empty();
    return query;
}

// Letters of both cases, digits, non-ASCII letters that ASCII folding leaves
// apart, and a lone surrogate.
const std::u16string& wordUnits() {
    static const std::u16string units =
        u"abcdeforptABCDEFORPT0189\u00E4\u00C4\u03C3\u03A3\u4E2D" + std::u16string(1, char16_t(0xD800));
    return units;
}

// Word units with separators and white space, ASCII and not.
const std::u16string& alphabet() {
    static const std::u16string units = wordUnits() + u" ._-\\/()[]{}\t\u00A0\u3000";
    return units;
}

struct Generator {
    std::mt19937 random{20240611};

    size_t below(size_t n) { return std::uniform_int_distribution<size_t>(0, n - 1)(random); }

    std::u16string text(size_t length, const std::u16string& units = alphabet()) {
        std::u16string out;
        for (size_t i = 0; i < length; ++i) out.push_back(units[below(units.size())]);
        return out;
    }

    // term after `edits` random insertions, deletions and substitutions, and
    // some case changes.
    std::u16string near(std::u16string_view term, size_t edits) {
        std::u16string out(term);
        for (size_t e = 0; e < edits; ++e) {
            const size_t at = out.empty() ? 0 : below(out.size() + 1);
            switch (below(3)) {
                case 0: out.insert(out.begin() + static_cast<ptrdiff_t>(at), alphabet()[below(alphabet().size())]); break;
                case 1: if (at < out.size()) out.erase(at, 1); break;
                default: if (at < out.size()) out[at] = alphabet()[below(alphabet().size())]; break;
            }
        }
        for (char16_t& unit : out) {
            if (unit >= u'a' && unit <= u'z' && below(4) == 0) unit = static_cast<char16_t>(unit - u'a' + u'A');
        }
        return out;
    }

    // A word close to the term, or any word.
    std::u16string word(std::u16string_view term) { return below(3) == 0 ? text(1 + below(12)) : near(term, below(6)); }

    std::u16string path(std::u16string_view term, const std::vector<std::u16string>& folders) {
        // A term with a separator is compared with whole paths as well.
        if (term.find_first_of(u"\\/") != std::u16string_view::npos && below(2) == 0) return near(term, below(6));
        std::u16string out = folders[below(folders.size())];
        out += below(2) ? u"\\" : u"/";
        out += word(term);
        if (below(2)) out += u"." + text(1 + below(4));
        return out;
    }
};

std::vector<std::u16string> termsOfEveryLimit(Generator& generate) {
    std::vector<std::u16string> terms{u"reprot", u"a", u"\u00C4pfel", u"c:\\x\\report", u"abcdefghijklmno"};
    // Lengths at each change of the limit and around the width of a word.
    for (const size_t length : {1, 2, 4, 5, 8, 9, 14, 15, 30, 60, 63, 64, 65, 66, 68, 80}) {
        terms.push_back(generate.text(length, wordUnits()));
    }
    return terms;
}

std::vector<std::u16string> foldersFor(Generator& generate, std::u16string_view term) {
    std::vector<std::u16string> folders{u"C:", u"C:\\docs"};
    for (int i = 0; i < 12; ++i) folders.push_back(u"C:\\" + generate.word(term) + u"\\" + generate.word(term));
    return folders;
}

TEST(FuzzyMatching, DistanceEqualsTheTableOnGeneratedTexts) {
    Generator generate;
    for (const std::u16string& term : termsOfEveryLimit(generate)) {
        for (int i = 0; i < 60; ++i) {
            const std::u16string other = i % 5 == 0 ? generate.text(generate.below(90)) : generate.near(term, generate.below(7));
            for (const uint32_t limit : {0u, 1u, 2u, 3u, 4u, 6u, 100u}) {
                const uint32_t expected = std::min(referenceEditDistance(other, term, limit), limit + 1);
                EXPECT_EQ(std::min(boundedEditDistance(other, term, limit), limit + 1), expected)
                    << wideToUtf8(other) << " ~ " << wideToUtf8(term) << " limit " << limit;
                EXPECT_EQ(std::min(boundedEditDistance(term, other, limit), limit + 1), expected);
            }
        }
    }
    EXPECT_EQ(boundedEditDistance(u"abc", u"xyz", UINT32_MAX), 3u);  // a limit past every length
}

TEST(FuzzyMatching, BoundedEditDistanceGivesUpPastTheLimit) {
    EXPECT_EQ(boundedEditDistance(u"kitten", u"sitting", 3), 3u);
    EXPECT_GT(boundedEditDistance(u"kitten", u"sitting", 2), 2u);
    EXPECT_EQ(boundedEditDistance(u"REPORT", u"report", 0), 0u);  // ASCII letters fold
    EXPECT_GT(boundedEditDistance(u"Ä", u"ä", 0), 0u);           // others do not
    EXPECT_EQ(boundedEditDistance(u"", u"abc", 3), 3u);
    EXPECT_EQ(boundedEditDistance(u"abcd", u"", 3), 4u);
    EXPECT_EQ(boundedEditDistance(u"a", u"abcdef", 2), 3u);  // length difference alone
    EXPECT_EQ(boundedEditDistance(u"reprot", u"report", 2), 2u);
}

TEST(FuzzyMatching, ScoresEqualTheReferenceOnWorkedFigures) {
    const struct {
        const char16_t* term;
        const char16_t* path;
        int32_t expected;  // -1: not close enough
    } cases[] = {
        {u"reprot", u"C:\\x\\report.docx", 340},                // the name's word at distance 2
        {u"abcdefghijklmno", u"C:\\abcdefghijklxyz\\n.txt", 90},  // a folder's word at distance 3
        {u"abcdefghijklmno", u"C:\\abcdefghijkwxyz\\n.txt", -20},  // distance 4 in the path
        {u"abcdefghijklmno", u"C:\\p\\abcdefghijkwxyz.txt", 120},
        {u"c:\\x\\report", u"C:\\x\\report", 420},  // a term with a separator compares the whole path
        {u"zzzz", u"C:\\x\\report.docx", -1},
        {u"report", u"C:\\report\\report", 560},  // the folder's equal copy does not take the name's bonus
        {u"report", u"C:\\report\\reprt", 420},  // a closer folder's word takes it
        {u"report", u"C:\\rport\\reprt", 450},
        {u"report", u"C:\\report\\reprt_x", 420},
        {u"report", u"C:\\report\\xx", 420},
        {u"report", u"C:\\", -1},
    };
    for (const auto& c : cases) {
        const SearchQuery query = fuzzyQuery(c.term);
        const std::u16string_view path = c.path;
        const int32_t score = fuzzyScore(fileNameOf(path), path, query);
        EXPECT_EQ(score, referenceFuzzyScore(fileNameOf(path), path, query)) << wideToUtf8(c.term) << " on " << wideToUtf8(path);
        EXPECT_EQ(std::max(score, -1), std::max(c.expected, -1)) << wideToUtf8(c.term) << " on " << wideToUtf8(path);
    }
}

// Paths share their folders, so most are answered from what this thread
// remembers of a folder; terms change between rounds and come back.
TEST(FuzzyMatching, ScoresEqualTheReferenceOnGeneratedPaths) {
    Generator generate;
    const std::vector<std::u16string> terms = termsOfEveryLimit(generate);
    for (int round = 0; round < 2; ++round) {
        for (const std::u16string& term : terms) {
            const SearchQuery query = fuzzyQuery(term);
            const std::vector<std::u16string> folders = foldersFor(generate, term);
            size_t close = 0;
            for (int i = 0; i < 150; ++i) {
                const std::u16string path = generate.path(term, folders);
                const std::u16string_view name = fileNameOf(path);
                const int32_t expected = referenceFuzzyScore(name, path, query);
                EXPECT_EQ(fuzzyScore(name, path, query), expected) << wideToUtf8(term) << " on " << wideToUtf8(path);
                close += expected >= 0;
                // A name that is not the end of the path: its words are all
                // the path's words.
                const std::u16string other = generate.word(term);
                EXPECT_EQ(fuzzyScore(other, path, query), referenceFuzzyScore(other, path, query))
                    << wideToUtf8(term) << " on " << wideToUtf8(other) << " | " << wideToUtf8(path);
            }
            EXPECT_GT(close, 10u) << wideToUtf8(term);  // the table holds matches, not only misses
        }
    }
}

// Paths of hundreds of units: words run across every 63- and 64-unit mark,
// some are longer than that, and the term's near copies sit anywhere.
TEST(FuzzyMatching, ScoresEqualTheReferenceOnLongPaths) {
    Generator generate;
    const std::u16string separators = u"\\/ ._-()[]{}\t\u00A0\u3000";
    for (const std::u16string& term : termsOfEveryLimit(generate)) {
        const SearchQuery query = fuzzyQuery(term);
        for (int i = 0; i < 100; ++i) {
            std::u16string path = u"C:";
            const size_t length = 60 + generate.below(340);
            while (path.size() < length) {
                path += separators[generate.below(separators.size())];
                path += generate.below(6) == 0 ? generate.text(40 + generate.below(100), wordUnits()) : generate.word(term);
            }
            const std::u16string_view name = fileNameOf(path);
            EXPECT_EQ(fuzzyScore(name, path, query), referenceFuzzyScore(name, path, query))
                << wideToUtf8(term) << " on " << wideToUtf8(path);
            const std::u16string_view part = std::u16string_view(path).substr(generate.below(path.size()));
            EXPECT_EQ(fuzzyScore(part, path, query), referenceFuzzyScore(part, path, query))
                << wideToUtf8(term) << " on " << wideToUtf8(part) << " | " << wideToUtf8(path);
        }
    }
}

// Terms longer than two machine words, of ASCII and other units: no window
// holds a word that long, and the path's words still count.
TEST(FuzzyMatching, TermsLongerThanAWindowScoreAsTheReference) {
    for (const char16_t unit : {u'a', u'\u00E9'}) {
        const SearchQuery query = fuzzyQuery(std::u16string(140, unit));
        const std::u16string near = u"C:\\" + std::u16string(138, unit) + u"\\n.txt";
        for (const std::u16string& path : {std::u16string(u"C:\\x\\n.txt"), near}) {
            const std::u16string_view name = fileNameOf(path);
            EXPECT_EQ(fuzzyScore(name, path, query), referenceFuzzyScore(name, path, query)) << wideToUtf8(path);
        }
        EXPECT_EQ(fuzzyScore(fileNameOf(near), near, query), 200);  // distance 2, in the path
    }
}

int32_t referenceScore(const FileRecord& record, const SearchQuery& query) {
    const std::u16string_view name = fileNameOf(record.path);
    const int32_t fuzzy = referenceFuzzyScore(name, record.path, query);
    if (fuzzy < 0) return -1;
    return fuzzy + (record.isDirectory ? -15 : 0) - static_cast<int32_t>(std::min<size_t>(name.size() / 8, 40)) -
           static_cast<int32_t>(std::min<size_t>(record.path.size() / 24, 120));
}

TEST(FuzzyMatching, SearchRowsEqualTheReference) {
    Generator generate;
    std::vector<FileRecord> records = syntheticRecords(20000, 7);
    // The queries as typed, and the records generated from their parsed terms
    // (a lone surrogate does not survive UTF-8).
    std::vector<std::string> queries;
    for (const std::u16string& term : {std::u16string(u"reprot"), std::u16string(u"quartrly"),
                                       std::u16string(u"c:\\users\\alice\\documnts"), std::u16string(u"nots"),
                                       generate.text(70, wordUnits())}) {
        queries.push_back("fuzzy:\"" + wideToUtf8(term) + "\"");
        const std::u16string parsed = parseQuery(utf8ToWide(queries.back())).fuzzyTerm;
        const std::vector<std::u16string> folders = foldersFor(generate, parsed);
        for (int i = 0; i < 300; ++i) {
            FileRecord record;
            record.path = generate.path(parsed, folders);
            record.isDirectory = i % 7 == 0;
            record.extension = record.isDirectory ? u"" : extensionOf(fileNameOf(record.path));
            record.category = classifyExtension(record.isDirectory, record.extension);
            records.push_back(std::move(record));
        }
    }
    InstalledRecords installed(records);
    for (const std::string& text : queries) {
        const SearchQuery query = parseQuery(utf8ToWide(text));
        std::vector<SearchRow> expected;
        for (const FileRecord& record : records) {
            const int32_t score = referenceScore(record, query);
            if (score < 0) continue;
            SearchRow row;
            row.name = fileNameOf(record.path);
            row.path = record.path;
            row.isDirectory = record.isDirectory;
            row.score = score;
            expected.push_back(std::move(row));
        }
        std::sort(expected.begin(), expected.end(), betterRow);
        for (const uint32_t limit : {5000u, 25u}) {
            SearchArguments arguments;
            arguments.query = text;
            arguments.limit = limit;
            SearchTiming timing;
            std::vector<SearchRow> rows;
            ASSERT_EQ(runSearch(arguments, timing, rows), SearchOutcome::Rows);
            ASSERT_GT(expected.size(), 25u) << text;
            ASSERT_EQ(rows.size(), std::min<size_t>(expected.size(), limit)) << text;
            for (size_t i = 0; i < rows.size(); ++i) {
                // Rows that betterRow cannot tell apart may come in either order.
                const bool same = !betterRow(rows[i], expected[i]) && !betterRow(expected[i], rows[i]);
                ASSERT_TRUE(same) << text << " row " << i << ": " << wideToUtf8(rows[i].path) << " "
                                  << rows[i].score << " / " << wideToUtf8(expected[i].path) << " " << expected[i].score;
            }
        }
    }
}

}  // namespace
