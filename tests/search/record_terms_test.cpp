// Sort, size, date, NOT, OR, phrase, case and folder terms over a small index
// whose sizes and times are known.
#include "engine/search/record_terms.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/file_categories.h"
#include "base/path_text.h"
#include "base/utf_text.h"
#include "engine/index/file_time.h"
#include "engine/indexing/volume_walk.h"
#include "engine/search/date_terms.h"
#include "engine/search/search.h"
#include "include/kestrion.h"
#include "platform/files.h"
#include "platform/local_time.h"
#include "tests/support/installed_records.h"
#include "tests/support/temp_tree.h"

namespace {

// Counts from the start of the local day, so the times below fall on their calendar day in
// whatever zone the test runs. Hour 12 adds 43200 seconds.
int64_t localTime(LocalDate date, int hour) {
    int64_t start = 0;
    EXPECT_TRUE(localDayStart(date, start));
    return start + hour * 3600;
}

// Now is Wednesday 2024-06-05, 12:00 local time.
const int64_t now = localTime({2024, 6, 5}, 12);
const int64_t today = localTime({2024, 6, 5}, 9);
// In the same week as now but two days earlier: dm:thisweek takes it, dm:today does not.
const int64_t monday = localTime({2024, 6, 3}, 10);
const int64_t january = localTime({2024, 1, 15}, 8);

// A folder gets no extension, whatever its name holds. The path is moved into the record last,
// because the extension is read from it first.
FileRecord entry(std::u16string path, bool folder, uint64_t size, int64_t modified, int64_t created) {
    FileRecord r;
    r.isDirectory = folder;
    r.extension = folder ? u"" : extensionOf(fileNameOf(path));
    r.category = classifyExtension(folder, r.extension);
    r.size = size;
    r.modifiedUnix = modified;
    r.changedUnix = modified;
    r.createdUnix = created;
    r.path = std::move(path);
    return r;
}

// The order here is the index order. Two files of 3000 bytes tie, 20u << 20 is 20 MiB and 3ull <<
// 30 is exactly 3 GiB. C:\data has no record of its own, so no query can return it.
std::vector<FileRecord> fixture() {
    return {
        entry(u"C:\\docs", true, 0, monday, january),
        entry(u"C:\\docs\\report.pdf", false, 3000, today, january),
        entry(u"C:\\docs\\Report_final.docx", false, 20u << 20, january, january),
        entry(u"C:\\docs\\old", true, 0, january, january),
        entry(u"C:\\docs\\old\\report.tmp", false, 100, monday, monday),
        entry(u"C:\\invoice.pdf", false, 3000, today, monday),
        entry(u"C:\\annual report.txt", false, 0, monday, january),
        entry(u"C:\\annual_report.txt", false, 50, january, january),
        entry(u"C:\\data\\Big Data.csv", false, 3ull << 30, january, today),
    };
}

// Returns the paths in row order, so callers can check ranking as well as membership. An outcome
// other than Rows fails the test without stopping it, and the query is printed to tell the table's
// cases apart.
std::vector<std::string> found(const std::string& query, uint32_t limit = 0) {
    SearchArguments arguments;
    arguments.query = query;
    arguments.limit = limit;
    SearchTiming timing;
    std::vector<SearchRow> rows;
    EXPECT_EQ(runSearch(arguments, timing, rows), SearchOutcome::Rows) << query;
    std::vector<std::string> paths;
    for (const SearchRow& row : rows) paths.push_back(wideToUtf8(row.path));
    return paths;
}

// The records are a member, so they are installed before SetUp and stay until after TearDown. The
// clock is fixed because today, thisweek and 2d are counted from it; if it were not let go, later
// tests in the same process would still see June 2024.
class RecordTerms : public ::testing::Test {
protected:
    void SetUp() override { fixQueryClock(now); }
    void TearDown() override { fixQueryClock(std::nullopt); }
    InstalledRecords installed{fixture()};
};

using Paths = std::vector<std::string>;

// The sort must see every match before the limit cuts: with limit 2, sort:size starts with the
// last record of the index, the 3 GiB file. A reversed direction turns the key but not the tie
// rule, so size-asc still puts report.pdf before invoice.pdf.
TEST_F(RecordTerms, SortOrdersEveryMatchWithRankBreakingTies) {
    const struct {
        const char* query;
        uint32_t limit;
        Paths paths;
    } cases[] = {
        // Equal sizes (3000) and equal empties fall back to betterRow: the
        // shorter name, files before folders.
        {"sort:size", 0,
         {"C:\\data\\Big Data.csv", "C:\\docs\\Report_final.docx", "C:\\docs\\report.pdf", "C:\\invoice.pdf",
          "C:\\docs\\old\\report.tmp", "C:\\annual_report.txt", "C:\\annual report.txt", "C:\\docs\\old",
          "C:\\docs"}},
        {"sort:size", 2, {"C:\\data\\Big Data.csv", "C:\\docs\\Report_final.docx"}},
        {"sort:size-asc ext:pdf;txt", 0,
         {"C:\\annual report.txt", "C:\\annual_report.txt", "C:\\docs\\report.pdf", "C:\\invoice.pdf"}},
        {"sort:dm report", 3, {"C:\\docs\\report.pdf", "C:\\docs\\old\\report.tmp", "C:\\annual report.txt"}},
        {"sort:created ext:pdf", 0, {"C:\\invoice.pdf", "C:\\docs\\report.pdf"}},
        {"sort:name-desc ext:pdf;tmp", 0, {"C:\\docs\\old\\report.tmp", "C:\\docs\\report.pdf", "C:\\invoice.pdf"}},
        {"sort:path depth:1", 0, {"C:\\annual report.txt", "C:\\annual_report.txt", "C:\\docs", "C:\\invoice.pdf"}},
        {"sort:ext report", 0,
         {"C:\\docs\\Report_final.docx", "C:\\docs\\report.pdf", "C:\\docs\\old\\report.tmp",
          "C:\\annual report.txt", "C:\\annual_report.txt"}},
        {"sort:rank-asc report.pdf|invoice.pdf", 0, {"C:\\invoice.pdf", "C:\\docs\\report.pdf"}},
    };
    for (const auto& c : cases) EXPECT_EQ(found(c.query, c.limit), c.paths) << c.query;
}

// Depth counts the parts after the drive: C:\docs is 1 and C:\docs\old\report.tmp is 3, the one
// path that passes depth:>2. parent: takes direct children and infolder: the whole subtree;
// neither returns the folder itself.
TEST_F(RecordTerms, FiltersBySizeDateFolderAndCase) {
    // The csv holds 3 x 1073741824 bytes, so it passes size:1k..3gb only if units are powers of
    // 1024 and the upper end is included. case: compares letters exactly, yet either kind of slash
    // still matches.
    const struct {
        const char* query;
        Paths paths;
    } cases[] = {
        {"size:>1mb", {"C:\\docs\\Report_final.docx", "C:\\data\\Big Data.csv"}},
        {"size:>=3000 size:<1mb", {"C:\\docs\\report.pdf", "C:\\invoice.pdf"}},
        {"size:empty", {"C:\\annual report.txt"}},  // folders hold no size
        {"size:1k..3gb ext:csv", {"C:\\data\\Big Data.csv"}},
        {"dm:today", {"C:\\docs\\report.pdf", "C:\\invoice.pdf"}},
        {"dm:thisweek", {"C:\\docs", "C:\\docs\\report.pdf", "C:\\docs\\old\\report.tmp", "C:\\invoice.pdf",
                         "C:\\annual report.txt"}},
        {"dm:<2024-06-01 ext:txt", {"C:\\annual_report.txt"}},
        {"dc:2024-06 ext:pdf;csv", {"C:\\invoice.pdf", "C:\\data\\Big Data.csv"}},
        {"dm:2d size:>1k", {"C:\\docs\\report.pdf", "C:\\invoice.pdf"}},
        {"parent:C:\\docs", {"C:\\docs\\report.pdf", "C:\\docs\\Report_final.docx", "C:\\docs\\old"}},
        {"infolder:c:/DOCS", {"C:\\docs\\report.pdf", "C:\\docs\\Report_final.docx", "C:\\docs\\old",
                              "C:\\docs\\old\\report.tmp"}},
        {"depth:>2", {"C:\\docs\\old\\report.tmp"}},
        {"depth:2 ext:csv", {"C:\\data\\Big Data.csv"}},
        {"case:Report", {"C:\\docs\\Report_final.docx"}},
        {"case:report ext:docx", {}},
        {"case:path:data/Big", {"C:\\data\\Big Data.csv"}},
        {"case:path:Data/Big", {}},
        {"docs/old", {"C:\\docs\\old", "C:\\docs\\old\\report.tmp"}},
    };
    // Both sides are sorted because this test is about which paths pass, not their order.
    for (const auto& c : cases) {
        Paths paths = found(c.query);
        std::sort(paths.begin(), paths.end());
        Paths expected = c.paths;
        std::sort(expected.begin(), expected.end());
        EXPECT_EQ(paths, expected) << c.query;
    }
}

// An exclamation mark negates the one term after it, and | joins alternatives before spaces
// combine terms. So report !annual|final drops names with either word, and report|invoice ext:pdf
// wants a pdf whose name has one of the two.
TEST_F(RecordTerms, NotOrAndPhrasesCombine) {
    const struct {
        const char* query;
        Paths paths;  // in rank order
    } cases[] = {
        {"!tmp report",
         {"C:\\docs\\report.pdf", "C:\\docs\\Report_final.docx", "C:\\annual report.txt", "C:\\annual_report.txt"}},
        {"report !ext:pdf;docx !infolder:C:\\docs\\old", {"C:\\annual report.txt", "C:\\annual_report.txt"}},
        {"report !size:<1k", {"C:\\docs\\report.pdf", "C:\\docs\\Report_final.docx"}},
        {"report !annual|final", {"C:\\docs\\report.pdf", "C:\\docs\\old\\report.tmp"}},
        {"report|invoice ext:pdf", {"C:\\docs\\report.pdf", "C:\\invoice.pdf"}},
        {"invoice|report.pdf", {"C:\\docs\\report.pdf", "C:\\invoice.pdf"}},  // the whole name ranks first
        {"name:*.csv|*.tmp", {"C:\\docs\\old\\report.tmp", "C:\\data\\Big Data.csv"}},
        {"\"annual report\"", {"C:\\annual report.txt"}},
        {"\"l r\"", {"C:\\annual report.txt"}},
        {"\"big data\" ext:csv", {"C:\\data\\Big Data.csv"}},
        {"!\"annual report\" annual", {"C:\\annual_report.txt"}},
        {"!depth:1 !old\\ report", {"C:\\docs\\report.pdf", "C:\\docs\\Report_final.docx"}},
        {"!docs report", {"C:\\docs\\report.pdf", "C:\\docs\\old\\report.tmp", "C:\\docs\\Report_final.docx",
                          "C:\\annual report.txt", "C:\\annual_report.txt"}},  // a word without a separator is a name
    };
    for (const auto& c : cases) EXPECT_EQ(found(c.query), c.paths) << c.query;
}

// One unreadable term voids the whole query: report alone has matches, yet report dm:someday must
// answer an empty array. The message repeats the term as typed, operator included.
TEST_F(RecordTerms, AnUnreadableTermAnswersNothingAndSaysWhy) {
    const struct {
        const char* query;
        const char* error;
    } cases[] = {
        {"size:>abc", "Unknown size in size:>abc."},
        {"report dm:someday", "Unknown date in dm:someday."},
        {"sort:colour", "Unknown sort in sort:colour."},
        {"depth:<x", "Unknown depth in depth:<x."},
    };
    for (const auto& c : cases) {
        char* json = zent_search_files_json(c.query, nullptr, 0, UINT64_MAX, INT64_MIN, INT64_MAX, 0, false, 0);
        ASSERT_NE(json, nullptr);
        EXPECT_STREQ(json, "[]") << c.query;
        zent_free_string(json);
        EXPECT_STREQ(zent_last_error(), c.error);
    }
}

// A row must pass both the term and the argument. The two pdf files have 3000 bytes and do;
// report.tmp with 100 fails the argument's 1000, and Report_final with 20 MiB fails size:<1mb.
TEST_F(RecordTerms, TermsAndExportArgumentsBothApply) {
    // The export's size argument and a size term; its creation range and a date term.
    char* json = zent_search_files_json("size:<1mb", nullptr, 1000, UINT64_MAX, INT64_MIN, INT64_MAX, 0, false, 0);
    ASSERT_NE(json, nullptr);
    const std::string text = json;
    zent_free_string(json);
    EXPECT_NE(text.find("report.pdf"), std::string::npos);
    EXPECT_NE(text.find("invoice.pdf"), std::string::npos);
    EXPECT_EQ(text.find("report.tmp"), std::string::npos);
    EXPECT_EQ(text.find("Report_final"), std::string::npos);

    SearchArguments arguments;
    arguments.query = "dm:today";
    // Of the two files changed today, report.pdf was created in January and drops out. invoice.pdf
    // was created exactly at monday, so the lower bound must be included.
    arguments.createdFrom = monday;
    SearchTiming timing;
    std::vector<SearchRow> rows;
    ASSERT_EQ(runSearch(arguments, timing, rows), SearchOutcome::Rows);
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].path, u"C:\\invoice.pdf");
}

// Records without stored sizes and times are sorted and filtered by what
// the file system says after the lock, as when the index holds them.
TEST(RecordTermsOnDisk, UnknownDetailsAreReadAfterTheLock) {
    TempTree tree;
    tree.writeFile("a.txt", "1234567890123");
    tree.writeFile("b.txt", "12");
    tree.writeFile("docs/c.txt", std::string(700, 'c'));
    tree.writeFile("docs/d.txt", "");
    FileIndex walked;
    bool cancelled = false;
    std::string error;
    ASSERT_TRUE(indexFolderWalk(tree.engineRoot(), walked, true, WorkTicket{}, cancelled, error)) << error;
    std::vector<FileRecord> unknown = walked.records;
    std::vector<FileRecord> stored = walked.records;
    // Zero size and zero times mark the details as unknown, so the search has to ask the disk for
    // them.
    for (FileRecord& record : unknown) {
        record.size = 0;
        record.createdUnix = record.modifiedUnix = record.changedUnix = 0;
    }
    for (FileRecord& record : stored) {
        FileAttributes attributes;
        ASSERT_TRUE(readFileAttributes(record.path, attributes));
        record.size = attributes.size;
        record.createdUnix = unixFromFileTime(attributes.creationTime);
        record.modifiedUnix = record.changedUnix = unixFromFileTime(attributes.lastWriteTime);
    }
    const char* const queries[] = {"sort:size ext:txt", "size:>12", "sort:size-asc size:<=13", "dm:7d sort:name txt",
                                   "size:empty", "sort:size", "!size:>5 ext:txt"};
    // The records stay installed for one call, so the two runs cannot see each other's index. The
    // -- line closes each query's rows, so a row that moved from one query to the next would show
    // as a difference.
    const auto answers = [&](std::vector<FileRecord> records) {
        InstalledRecords installed(std::move(records));
        std::vector<std::string> lines;
        for (const char* query : queries) {
            for (const std::string& path : found(query)) lines.push_back(path);
            lines.push_back("--");
        }
        return lines;
    };
    const std::vector<std::string> fromDisk = answers(unknown);
    EXPECT_EQ(answers(stored), fromDisk);
    // Equal answers could both be wrong, so the first query's order is checked too: 700 bytes
    // before 13.
    const std::string a = wideToUtf8(tree.enginePath("a.txt"));
    const std::string c = wideToUtf8(tree.enginePath("docs/c.txt"));
    ASSERT_GE(fromDisk.size(), 3u);
    EXPECT_EQ(fromDisk[0], c);
    EXPECT_EQ(fromDisk[1], a);
}

}  // namespace
