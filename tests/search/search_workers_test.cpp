// Searches scanned in chunks on several threads, and searches that reuse the
// last one's matches, give exactly the answers of one pass over the index.
#include <gtest/gtest.h>

#include <mutex>
#include <shared_mutex>
#include <string>
#include <vector>

#include "base/file_categories.h"
#include "base/path_text.h"
#include "base/utf_text.h"
#include "engine/core/engine_state.h"
#include "engine/core/index_views.h"
#include "engine/index/installed_index.h"
#include "engine/search/query_parser.h"
#include "engine/search/regex_literal.h"
#include "engine/search/search.h"
#include "engine/search/search_narrowing.h"
#include "engine/search/search_workers.h"
#include "include/kestrion.h"
#include "tests/support/installed_records.h"
#include "tests/support/synthetic_index.h"

namespace {

// Builds indexes of made-up records, installs them for the length of a test and compares what the
// engine returns. The worker tests run one table of queries under different thread counts and
// chunk sizes and expect identical JSON text. The narrowing tests ask a query while the previous
// query's matches are still remembered, then again after forgetting them, and expect the same
// answer. Worker settings, remembered matches and the chunk hook are shared state, so each test
// sets or clears what it depends on. The last two tests check the narrowing rule and the regex
// literal directly, with no index installed.
FileRecord fileAt(std::u16string path) {
    FileRecord r;
    r.extension = extensionOf(fileNameOf(path));
    r.category = classifyExtension(false, r.extension);
    r.size = path.size();
    r.createdUnix = 1600000000 + static_cast<int64_t>(path.size());
    r.modifiedUnix = r.createdUnix;
    r.changedUnix = r.createdUnix;
    // Moved last, because the fields above are computed from the path.
    r.path = std::move(path);
    return r;
}

// Two drives, and rows that tie in everything the ranking compares (case
// twins), so that ties must come out in index order.
std::vector<FileRecord> twoDrives() {
    std::vector<FileRecord> records = syntheticRecords(24000, 3, u'C');
    for (FileRecord& record : syntheticRecords(9000, 5, u'D')) records.push_back(std::move(record));
    // Both spellings are 19 characters long, so fileAt gives them the same size, 19, and the same
    // times, 1600000019.
    for (int i = 0; i < 40; ++i) {
        records.push_back(fileAt(u"C:\\Twins\\Report.pdf"));
        records.push_back(fileAt(u"C:\\twins\\report.PDF"));
    }
    // The choice goes by path length, so case twins stay tied: a path of 20 characters loses its
    // size and two times, while the twins, at 19, keep theirs.
    for (FileRecord& record : records) {
        // Unknown size and times for some: those rows wait for the disk.
        if (record.path.size() % 5 == 0) record.size = record.createdUnix = record.modifiedUnix = 0;
    }
    return records;
}

struct Query {
    const char* query;
    const char* extensions;
    uint32_t limit;
    uint32_t categoryMask;
    uint64_t minSize;
};

// Limits run from 1 to 5000. A small one cuts through rows that rank equal, so a merge that
// depended on which worker finished first would show up as different rows.
const Query queries[] = {
    {"", nullptr, 300, 0, 0},        {"", nullptr, 5000, 0, 0},          {"", "pdf;folder", 700, 0, 0},
    {"", nullptr, 100, 0x6, 0},      {"", nullptr, 200, 0, 100},         {"report", nullptr, 200, 0, 0},
    {"report", nullptr, 5, 0, 0},    {"REPORT", nullptr, 5000, 0, 0},    {"report pdf", nullptr, 50, 0x4, 0},
    {"*.pdf", nullptr, 300, 0, 0},   {"img_*", nullptr, 1000, 0, 0},     {"users\\alice", nullptr, 300, 0, 0},
    {"fuzzy:reprot", nullptr, 300, 0, 0}, {"regex:^img_\\d+\\.jpg$", nullptr, 300, 0, 0},
    {"regex:summary.*\\d{3}", nullptr, 100, 0, 0}, {"notes", "txt", 100, 0x2, 1},
    // The record terms: the bound a sort by size or time shares between workers.
    {"sort:size", nullptr, 300, 0, 0},    {"sort:modified-asc report", nullptr, 200, 0, 0},
    {"sort:name ext:pdf", nullptr, 100, 0, 0}, {"report|summary !pdf", nullptr, 300, 0, 0},
    {"size:>1mb dm:2020", nullptr, 300, 0, 0}, {"sort:created-desc", nullptr, 1, 0, 0},
};

std::string answer(const Query& q) {
    // The upper size bound and both time bounds are left wide open, so that the fields of the
    // query alone restrict the result.
    char* json = zent_search_files_json(q.query, q.extensions, q.minSize, UINT64_MAX, INT64_MIN, INT64_MAX, q.limit,
                                        false, q.categoryMask);
    // A std::string cannot be built from a null pointer, so a missing answer becomes the text
    // "null". The copy has to be made before the engine's buffer is freed.
    std::string text = json == nullptr ? std::string("null") : std::string(json);
    zent_free_string(json);
    return text;
}

std::vector<std::string> answers() {
    std::vector<std::string> out;
    for (const Query& q : queries) {
        // Without this, a query could be answered from the matches of the one before it, as
        // "report pdf" follows "REPORT" in the table.
        forgetMatches();
        out.push_back(answer(q));
    }
    return out;
}

// Holds a global worker setting for one scope, and resets it even when an ASSERT leaves the test
// early. The destructor passes zeros and does not bring back an earlier setting, so two of these
// must not overlap.
struct Workers {
    Workers(size_t workers, size_t chunkRecords) { setSearchWorkersForTesting(workers, chunkRecords); }
    ~Workers() { setSearchWorkersForTesting(0, 0); }
};

TEST(SearchWorkers, AnswersAreThoseOfOnePassForEveryWorkerCount) {
    for (const bool allDrives : {false, true}) {
        InstalledRecords installed(twoDrives(), allDrives);
        std::vector<std::string> single;
        {
            // A chunk of 2^30 records is larger than the whole index, so this is the single pass
            // the others are measured against. The inner block ends its setting before the next
            // one begins.
            Workers one(1, 1u << 30);
            single = answers();
        }
        // One worker with small chunks tests the chunking by itself; 2 and 7 add threads taking
        // chunks side by side.
        for (const size_t workers : {1, 2, 7}) {
            Workers chunked(workers, 997);
            const std::vector<std::string> many = answers();
            for (size_t i = 0; i < std::size(queries); ++i) {
                EXPECT_EQ(many[i], single[i]) << queries[i].query << " workers " << workers << " all drives "
                                              << allDrives;
            }
        }
    }
}

TEST(SearchWorkers, RowsThatTieComeInIndexOrder) {
    InstalledRecords installed({fileAt(u"C:\\b\\Same.txt"), fileAt(u"C:\\B\\same.txt"), fileAt(u"C:\\b\\SAME.txt")});
    // With one record per chunk, the three tied rows come from three different chunks, so their
    // order has to survive the merge.
    Workers chunked(2, 1);
    SearchArguments arguments;
    arguments.query = "same";
    SearchTiming timing;
    std::vector<SearchRow> rows;
    ASSERT_EQ(runSearch(arguments, timing, rows), SearchOutcome::Rows);
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(rows[0].path, u"C:\\b\\Same.txt");
    EXPECT_EQ(rows[1].path, u"C:\\B\\same.txt");
    EXPECT_EQ(rows[2].path, u"C:\\b\\SAME.txt");
}

TEST(SearchWorkers, ANewerSearchStopsEveryWorkerWithinItsChunk) {
    InstalledRecords installed(syntheticRecords(20000, 11, u'C'));
    Workers chunked(3, 500);
    // The search is cancelled as its first chunk starts: each worker then
    // looks at one record at most, and takes no further chunk's records.
    setChunkHookForTesting([](size_t) { zent_cancel_search(); });
    SearchArguments arguments;
    arguments.query = "fuzzy:reprot";
    SearchTiming timing;
    std::vector<SearchRow> rows;
    const SearchOutcome outcome = runSearch(arguments, timing, rows);
    // Cleared before the second search, which would otherwise be cancelled by the same hook.
    setChunkHookForTesting(nullptr);
    EXPECT_EQ(outcome, SearchOutcome::Cancelled);
    EXPECT_TRUE(rows.empty());
    // Three workers with at most one record each give 3, out of an index of thousands.
    EXPECT_LE(timing.inspected, 3u);
    // The threads are free again: the next search runs on them to the end.
    EXPECT_EQ(runSearch(arguments, timing, rows), SearchOutcome::Rows);
    EXPECT_FALSE(rows.empty());
}

TEST(SearchNarrowing, EachKeyAnswersAsAFreshSearchDoes) {
    InstalledRecords installed(twoDrives());
    const std::vector<std::vector<const char*>> typed = {
        {"r", "re", "rep", "repo", "repor", "report", "report ", "report p", "report pdf"},
        {"users", "users\\", "users\\al", "users\\alice", "users\\alice\\doc"},
        {"img", "img_", "img_0", "img_00", "*.jpg", "img_00"},
        {"report", "report ext:pdf", "report ext:pdf", "repor"},
        {"notes", "path:users notes", "path:users\\bob notes", "path:users\\bob notes.t"},
    };
    for (const auto& keys : typed) {
        forgetMatches();
        for (const char* key : keys) {
            const Query q{key, nullptr, 100, 0, 0};
            const std::string narrowed = answer(q);
            // The first answer could use the previous key's matches; this one cannot. It also
            // leaves its own matches behind for the next key, so "rep" is narrowed from a fresh
            // "re".
            forgetMatches();
            EXPECT_EQ(narrowed, answer(q)) << key;
        }
    }
}

TEST(SearchNarrowing, TheLastMatchesServeOnlyTheRevisionTheyWereFoundIn) {
    InstalledRecords installed({fileAt(u"C:\\a\\report old.txt"), fileAt(u"C:\\a\\notes.txt")});
    const Query repo{"repo", nullptr, 100, 0, 0};
    const Query report{"report", nullptr, 100, 0, 0};
    forgetMatches();
    // Besides checking the row, this search leaves the matches of "repo" for the next one to
    // reuse.
    ASSERT_NE(answer(repo).find("report old"), std::string::npos);
    EngineState& state = engineState();
    {
        // Changed behind the revision's back: a narrowed search cannot see it.
        IndexWriteView index(state);
        upsertRecord(*index, 99, 0, u"C:\\a\\report new.txt", false, nullptr);
    }
    // "report" extends "repo", so it looks through the remembered matches alone. Missing the new
    // record proves that they were reused.
    EXPECT_EQ(answer(report).find("report new"), std::string::npos);
    // A new revision makes the remembered matches stale, so the same query now has to scan the
    // index and finds the added record.
    state.indexRevision.fetch_add(1);
    EXPECT_NE(answer(report).find("report new"), std::string::npos);
}

TEST(SearchNarrowing, OnlyPlainTermsThatGrowNarrow) {
    // Narrowing is right only if whatever the next query matches was already matched by the
    // previous one. A name holding "xrepx" also holds "rep", but dropping "pdf" from "report pdf"
    // lets in new rows.
    const struct {
        const char* previous;
        const char* next;
        bool narrows;
    } cases[] = {
        {"repo", "report", true},
        {"repo", "repo pdf", true},
        {"report pdf", "report", false},
        {"report", "repo", false},
        {"rep", "xrepx", true},
        {"repo", "*.pdf", false},
        {"*.pd", "*.pdf", false},
        {"repo", "fuzzy:repo", false},
        {"repo", "repo regex:x", false},
        {"repo", "repo content:x", false},
        {"repo", "repo ext:pdf", false},
        {"users\\al", "users\\alice", true},
        {"report", "name:report path:x", true},
        {"name:report path:x", "report", false},
        {"report", "path:x report", false},  // free text beside a path term is no name term
        {"users\\al", "alice", false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(narrows(parseQuery(utf8ToWide(c.previous)), parseQuery(utf8ToWide(c.next))), c.narrows)
            << c.previous << " -> " << c.next;
    }
}

TEST(RegexLiteral, RequiredTextIsOnlyWhatEveryMatchHolds) {
    // Expected texts are in upper case, and an empty one means that no text can be required. In
    // "abcx?" the x may be absent, which leaves ABC; "a|bcdef" has no text common to both
    // branches. In "ab{0,2}c" both A and C are required and equally long, and the first is
    // expected.
    const struct {
        const char* pattern;
        const char16_t* text;
    } cases[] = {
        {"^img_\\d+\\.jpg$", u"IMG_"},
        {"invoice.*\\d{4}", u"INVOICE"},
        {"summary.*\\d{3}", u"UMMARY"},  // s also matches the long s
        {"abcx?", u"ABC"},
        {"abcx*y", u"ABC"},
        {"ab{0,2}c", u"A"},
        {"ab{2}cd", u"AB"},
        {"ab+cd", u"AB"},
        {"a|bcdef", u""},
        {"(abc|xyz)def", u"DEF"},
        {"[a-z]+report", u"REPORT"},
        {"[[:alpha:]]report", u""},
        {"(?i)report", u""},
        {"(?:ab)report", u"REPORT"},
        {"\\x41bcdef", u""},
        {"twins\\\\deep", u"TWIN"},
        {"a{b", u""},
        {"ab{,2}cd", u""},
        {"(unclosed", u""},
    };
    for (const auto& c : cases) EXPECT_EQ(requiredRegexText(utf8ToWide(c.pattern)), c.text) << c.pattern;
}

}  // namespace
