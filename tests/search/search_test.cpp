#include "engine/search/search.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <future>
#include <mutex>
#include <random>
#include <string>
#include <thread>

#include "base/file_categories.h"
#include "base/path_text.h"
#include "base/utf_text.h"
#include "engine/core/engine_state.h"
#include "engine/core/errors.h"
#include "engine/core/index_views.h"
#include "engine/indexing/volume_walk.h"
#include "engine/search/disk_checks.h"
#include "engine/search/ranking.h"
#include "include/kestrion.h"
#include "platform/file_reader.h"
#include "tests/support/installed_records.h"
#include "tests/support/temp_tree.h"

namespace {

FileRecord fileAt(std::u16string path, uint64_t size = 1) {
    FileRecord r;
    r.extension = extensionOf(fileNameOf(path));
    r.category = classifyExtension(false, r.extension);
    r.size = size;
    r.path = std::move(path);
    return r;
}

FileRecord folderAt(std::u16string path) {
    FileRecord r;
    r.isDirectory = true;
    r.category = categoryFolder;
    r.path = std::move(path);
    return r;
}

std::vector<FileRecord> numberedFiles(size_t count) {
    std::vector<FileRecord> records;
    for (size_t i = 0; i < count; ++i) records.push_back(fileAt(u"C:\\f\\" + utf8ToWide(std::to_string(i)) + u".txt"));
    return records;
}

struct Found {
    SearchOutcome outcome;
    std::vector<SearchRow> rows;
    SearchTiming timing;
};

Found search(SearchArguments arguments) {
    Found found;
    found.outcome = runSearch(arguments, found.timing, found.rows);
    return found;
}

Found search(std::string_view query, uint32_t limit = 0) {
    SearchArguments arguments;
    arguments.query = query;
    arguments.limit = limit;
    return search(arguments);
}

std::vector<std::string> pathsOf(const Found& found) {
    std::vector<std::string> paths;
    for (const SearchRow& row : found.rows) paths.push_back(wideToUtf8(row.path));
    return paths;
}

TEST(Search, EmptyQueryListsRecordsInIndexOrderUpToTheLimit) {
    InstalledRecords installed(numberedFiles(6000));
    const Found all = search("");
    ASSERT_EQ(all.outcome, SearchOutcome::Rows);
    ASSERT_EQ(all.rows.size(), 200u);
    {
        IndexReadView index(engineState());
        for (size_t i = 0; i < 200; ++i) EXPECT_EQ(all.rows[i].path, pathAt(*index, i));
    }
    EXPECT_EQ(all.timing.inspected, 200u);  // index order stops at the limit
    EXPECT_EQ(all.timing.rowCount, 200u);

    const struct {
        uint32_t limit;
        size_t rows;
    } limits[] = {{0, 200}, {1, 1}, {6000, 5000}, {5000, 5000}, {4999, 4999}};
    for (const auto& l : limits) EXPECT_EQ(search("", l.limit).rows.size(), l.rows) << l.limit;
}

TEST(Search, FiltersByCategoryExtensionAndSize) {
    InstalledRecords installed({folderAt(u"C:\\pics"), fileAt(u"C:\\pics\\a.jpg"), fileAt(u"C:\\doc.pdf"),
                                fileAt(u"C:\\b.PNG.pdf"), folderAt(u"C:\\x.pdf"), fileAt(u"C:\\empty.txt", 0)});
    struct Case {
        const char* query;
        const char* extensions;
        uint32_t categoryMask;
        uint64_t minSize;
        std::vector<std::string> paths;
    } const cases[] = {
        {"", "", 8, 0, {"C:\\pics\\a.jpg"}},
        {"", "", 0, 0, {"C:\\pics", "C:\\pics\\a.jpg", "C:\\doc.pdf", "C:\\b.PNG.pdf", "C:\\x.pdf", "C:\\empty.txt"}},
        {"", "", 1u << 5, 0, {"C:\\pics", "C:\\x.pdf"}},
        {"ext:pdf", "", 0, 0, {"C:\\doc.pdf", "C:\\b.PNG.pdf"}},  // a folder's extension is never looked at
        {"ext:pdf;folder", "", 0, 0, {"C:\\pics", "C:\\doc.pdf", "C:\\b.PNG.pdf", "C:\\x.pdf"}},
        {"", ".JPG; dir", 0, 0, {"C:\\pics", "C:\\pics\\a.jpg", "C:\\x.pdf"}},
        {"ext:pdf", "jpg", 0, 0, {"C:\\pics\\a.jpg", "C:\\doc.pdf", "C:\\b.PNG.pdf"}},
        {"", "", 0, 1, {"C:\\pics\\a.jpg", "C:\\doc.pdf", "C:\\b.PNG.pdf"}},  // folders have size 0
    };
    for (const auto& c : cases) {
        SearchArguments arguments;
        arguments.query = c.query;
        arguments.extensionList = c.extensions;
        arguments.categoryMask = c.categoryMask;
        arguments.minSize = c.minSize;
        EXPECT_EQ(pathsOf(search(arguments)), c.paths) << c.query << " / " << c.extensions << " / " << c.categoryMask;
    }
}

TEST(Search, CreationRangeAppliesToStoredTimes) {
    std::vector<FileRecord> records{fileAt(u"C:\\old.txt"), fileAt(u"C:\\new.txt"), folderAt(u"C:\\f"),
                                    folderAt(u"C:\\g")};
    records[0].createdUnix = 1000;
    records[1].createdUnix = 2000;
    records[1].modifiedUnix = 500;
    records[2].createdUnix = 900;
    records[3].createdUnix = 3000;
    InstalledRecords installed(std::move(records));
    SearchArguments arguments;
    arguments.createdFrom = 1500;
    EXPECT_EQ(pathsOf(search(arguments)), (std::vector<std::string>{"C:\\new.txt", "C:\\g"}));
    arguments.createdFrom = INT64_MIN;
    arguments.createdTo = 1000;
    EXPECT_EQ(pathsOf(search(arguments)), (std::vector<std::string>{"C:\\old.txt", "C:\\f"}));
}

// A folder with no times stored (a cache of an older build, a folder a live
// update made) is not from 1970: its times are read from the disk as a
// file's are, so a folder made today is no folder made before 2000.
TEST(Search, AFolderWithoutStoredTimesIsJudgedByItsOwn) {
    TempTree tree;
    tree.makeFolder("holiday");
    InstalledRecords installed({folderAt(tree.enginePath("holiday"))});
    const int64_t now = std::chrono::duration_cast<std::chrono::seconds>(
                            std::chrono::system_clock::now().time_since_epoch()).count();
    const std::string folder = wideToUtf8(tree.enginePath("holiday"));
    SearchArguments before2000;
    before2000.query = "holiday";
    before2000.createdTo = 946684800;
    EXPECT_EQ(pathsOf(search(before2000)), std::vector<std::string>{});
    SearchArguments today = before2000;
    today.createdTo = INT64_MAX;
    today.createdFrom = now - 3600;
    EXPECT_EQ(pathsOf(search(today)), std::vector<std::string>{folder});
}

TEST(Search, DetailsAreReadOnlyWhenNeededAndNeverStored) {
    TempTree tree;
    tree.writeFile("here.txt", "twelve bytes");
    std::vector<FileRecord> records{fileAt(tree.enginePath("here.txt"), 0), fileAt(tree.enginePath("gone.txt"), 0)};
    InstalledRecords installed(std::move(records));

    const Found plain = search("");
    ASSERT_EQ(plain.rows.size(), 2u);
    EXPECT_EQ(plain.rows[0].size, 0u);
    EXPECT_EQ(plain.rows[0].modifiedUnix, 0);

    SearchArguments arguments;
    arguments.fillDetails = true;
    const Found filled = search(arguments);
    ASSERT_EQ(filled.rows.size(), 1u);  // the vanished file drops out
    EXPECT_EQ(filled.rows[0].size, 12u);
    EXPECT_GT(filled.rows[0].modifiedUnix, 0);
    EXPECT_EQ(filled.rows[0].changedUnix, filled.rows[0].modifiedUnix);
    EXPECT_EQ(IndexReadView(engineState())->size[0], 0u);

    arguments.fillDetails = false;
    arguments.minSize = 13;  // a size filter reads details too
    EXPECT_TRUE(search(arguments).rows.empty());
}

// A walked tree's records hold the sizes and times its walk read (the
// Windows listing carries them, the POSIX walk reads them per entry): size
// and date filters and fillDetails answer from them exactly
// as from look-ups of the same records with none stored, without the disk.
TEST(Search, WalkedDetailsAnswerAsLookUpsDo) {
    TempTree tree;
    tree.writeFile("small.txt", "x");
    tree.writeFile("empty.txt");
    tree.writeFile("docs/twelve.txt", "twelve bytes");
    tree.writeFile("docs/big.bin", std::string(5000, 'z'));
    FileIndex walked;
    bool cancelled = false;
    std::string error;
    ASSERT_TRUE(indexFolderWalk(tree.engineRoot(), walked, true, WorkTicket{}, cancelled, error)) << error;
    std::vector<FileRecord> unknown = walked.records;
    for (FileRecord& record : unknown) {
        record.size = 0;
        record.createdUnix = record.modifiedUnix = record.changedUnix = 0;
    }

    std::vector<SearchArguments> table(6);
    table[0].fillDetails = true;
    table[1].minSize = 12;
    table[2].maxSize = 12;
    table[2].fillDetails = true;
    table[3].minSize = 1;
    table[3].maxSize = 4999;
    table[4].createdFrom = 1;
    table[5].query = "twelve";
    table[5].fillDetails = true;
    const auto answers = [&](std::vector<FileRecord> records) {
        InstalledRecords installed(std::move(records));
        std::vector<std::string> lines;
        for (const SearchArguments& arguments : table) {
            for (const SearchRow& row : search(arguments).rows) {
                lines.push_back(wideToUtf8(row.path) + " " + std::to_string(row.size) + " " +
                                std::to_string(row.createdUnix) + " " + std::to_string(row.modifiedUnix) + " " +
                                std::to_string(row.changedUnix));
            }
            lines.push_back("--");
        }
        return lines;
    };
    const std::vector<std::string> fromDisk = answers(unknown);
    EXPECT_EQ(answers(walked.records), fromDisk);
    EXPECT_GT(fromDisk.size(), table.size() + 4);  // not all empty

    // Stored sizes need no look-up: a file gone since the walk still passes.
    tree.remove("docs/big.bin");
    SearchArguments large;
    large.minSize = 1000;
    InstalledRecords installed(walked.records);
    EXPECT_EQ(pathsOf(search(large)), std::vector<std::string>{wideToUtf8(tree.enginePath("docs/big.bin"))});
}

// Rows whose files must be asked (details unknown) are asked after the index
// is let go; they keep the place their record gives them in every mode.
TEST(Search, RowsAskedOfTheDiskKeepTheirPlace) {
    TempTree tree;
    tree.writeFile("note1.txt", "x");
    tree.writeFile("u1.txt", "x");
    SearchArguments arguments;
    arguments.fillDetails = true;
    arguments.limit = 3;
    {
        InstalledRecords installed({fileAt(tree.enginePath("note1.txt"), 0), fileAt(u"Q:\\s1.txt"),
                                    fileAt(tree.enginePath("gone.txt"), 0), fileAt(u"Q:\\s2.txt"),
                                    fileAt(tree.enginePath("u1.txt"), 0), fileAt(u"Q:\\s3.txt")});
        EXPECT_EQ(pathsOf(search(arguments)),
                  (std::vector<std::string>{wideToUtf8(tree.enginePath("note1.txt")), "Q:\\s1.txt", "Q:\\s2.txt"}));
    }
    {
        // Shorter names rank first: the best vanished, the next is asked.
        InstalledRecords installed({fileAt(tree.enginePath("note333.txt")), fileAt(tree.enginePath("note.txt"), 0),
                                    fileAt(tree.enginePath("note22.txt")), fileAt(tree.enginePath("note1.txt"), 0)});
        arguments.query = "note";
        arguments.limit = 2;
        EXPECT_EQ(pathsOf(search(arguments)), (std::vector<std::string>{wideToUtf8(tree.enginePath("note1.txt")),
                                                                        wideToUtf8(tree.enginePath("note22.txt"))}));
    }
    // A drive's turn comes from its first row that passes, not from a
    // record that vanished before it.
    InstalledRecords installed({fileAt(u"Q:\\gone.txt", 0), fileAt(tree.enginePath("u1.txt"), 0),
                                fileAt(u"Q:\\t1.txt"), fileAt(tree.enginePath("u2.txt")), fileAt(u"Q:\\t2.txt")},
                               true);
    arguments.query = "ext:txt";
    arguments.limit = 10;
    EXPECT_EQ(pathsOf(search(arguments)),
              (std::vector<std::string>{wideToUtf8(tree.enginePath("u1.txt")), "Q:\\t1.txt",
                                        wideToUtf8(tree.enginePath("u2.txt")), "Q:\\t2.txt"}));
}

TEST(Search, AllDrivesInterleavesPureFilterQueries) {
    const std::vector<FileRecord> records{fileAt(u"C:\\a1.pdf"), fileAt(u"C:\\a2.pdf"), fileAt(u"d:\\b1.pdf"),
                                          fileAt(u"C:\\skip.txt"), fileAt(u"C:\\a3.pdf"), fileAt(u"\\\\srv\\s\\x.pdf"),
                                          fileAt(u"D:\\b2.pdf"), fileAt(u"C:\\a4.pdf")};
    {
        InstalledRecords installed(records, true);
        EXPECT_EQ(pathsOf(search("ext:pdf")), (std::vector<std::string>{"C:\\a1.pdf", "d:\\b1.pdf", "\\\\srv\\s\\x.pdf",
                                                                        "C:\\a2.pdf", "D:\\b2.pdf", "C:\\a3.pdf",
                                                                        "C:\\a4.pdf"}));
        EXPECT_EQ(pathsOf(search("ext:pdf", 4)), (std::vector<std::string>{"C:\\a1.pdf", "d:\\b1.pdf",
                                                                           "\\\\srv\\s\\x.pdf", "C:\\a2.pdf"}));
        // A limit of one never interleaves: the scan stops at the first match.
        const Found one = search("ext:pdf", 1);
        EXPECT_EQ(pathsOf(one), std::vector<std::string>{"C:\\a1.pdf"});
        EXPECT_EQ(one.timing.inspected, 1u);
        // A text term never interleaves either.
        EXPECT_EQ(search("a ext:pdf").rows.front().path, u"C:\\a1.pdf");
    }
    InstalledRecords installed(records, false);
    EXPECT_EQ(pathsOf(search("ext:pdf", 3)),
              (std::vector<std::string>{"C:\\a1.pdf", "C:\\a2.pdf", "d:\\b1.pdf"}));
}

TEST(Search, RankedRowsAreTheBestByScoreThenFileNameAndPath) {
    // Random names around "report": many ties in score, name length and name.
    std::mt19937 random(7);
    const char16_t* stems[] = {u"report", u"Report", u"reports", u"my report", u"report-x", u"old_report"};
    const char16_t* folders[] = {u"C:\\a\\", u"C:\\B\\", u"C:\\b\\", u"D:\\x\\"};
    std::vector<FileRecord> records;
    for (int i = 0; i < 3000; ++i) {
        std::u16string path = std::u16string(folders[random() % 4]) + stems[random() % 6] + u".txt";
        records.push_back(random() % 5 == 0 ? folderAt(std::move(path)) : fileAt(std::move(path)));
    }
    InstalledRecords installed(std::move(records));
    const Found all = search("report", 5000);
    const Found top = search("report", 37);
    ASSERT_EQ(all.rows.size(), 3000u);
    ASSERT_EQ(top.rows.size(), 37u);
    EXPECT_TRUE(std::is_sorted(all.rows.begin(), all.rows.end(), betterRow));
    for (size_t i = 0; i < top.rows.size(); ++i) {
        // Rows that betterRow cannot tell apart may swap; everything else must agree.
        EXPECT_FALSE(betterRow(top.rows[i], all.rows[i]) || betterRow(all.rows[i], top.rows[i])) << i;
    }
    EXPECT_EQ(top.timing.matched, 3000u);
}

TEST(Search, BetterRowOrdersEqualScores) {
    auto row = [](const char16_t* name, const char16_t* path, bool isDirectory) {
        SearchRow r;
        r.name = name;
        r.path = path;
        r.isDirectory = isDirectory;
        r.score = 100;
        return r;
    };
    const SearchRow ordered[] = {
        row(u"report.txt", u"C:\\b\\report.txt", false), row(u"REPORT.txt", u"C:\\c\\REPORT.txt", false),
        row(u"report.txt", u"D:\\report.txt", false),    row(u"reports.txt", u"C:\\reports.txt", false),
        row(u"a", u"C:\\a", true),
    };
    for (size_t i = 0; i + 1 < std::size(ordered); ++i) {
        EXPECT_TRUE(betterRow(ordered[i], ordered[i + 1])) << i;
        EXPECT_FALSE(betterRow(ordered[i + 1], ordered[i])) << i;
    }
    SearchRow higher = ordered[4];
    higher.score = 101;
    EXPECT_TRUE(betterRow(higher, ordered[0]));
}

TEST(Search, ContentOnlyKeepsIndexOrderAndANameTermRanks) {
    TempTree tree;
    tree.writeFile("zz_invoice.txt", "total due");
    tree.writeFile("invoice.txt", "total due");
    tree.writeFile("other.txt", "nothing");
    InstalledRecords installed({fileAt(tree.enginePath("zz_invoice.txt")), folderAt(tree.enginePath("")),
                                fileAt(tree.enginePath("other.txt")), fileAt(tree.enginePath("invoice.txt"))});
    const Found content = search("content:TOTAL");
    ASSERT_EQ(content.rows.size(), 2u);
    EXPECT_EQ(content.rows[0].name, u"zz_invoice.txt");
    const Found ranked = search("invoice content:total");
    ASSERT_EQ(ranked.rows.size(), 2u);
    EXPECT_EQ(ranked.rows[0].name, u"invoice.txt");
}

TEST(Search, InvalidExpressionEndsBeforeScanning) {
    InstalledRecords installed(numberedFiles(3));
    const Found found = search("regex:(abc");
    EXPECT_EQ(found.outcome, SearchOutcome::InvalidRegex);
    EXPECT_EQ(found.timing.inspected, 0u);
    EXPECT_EQ(search("regex:^\\d+\\.TXT$").rows.size(), 3u);
}

TEST(Search, NestedRepeatsEndWithoutHanging) {
    // A fuzzer's find that kept a backtracking engine busy for minutes on one name.
    InstalledRecords installed({fileAt(u"C:\\Users\\bob\\report.pdf"), fileAt(u"C:\\" + std::u16string(300, u'r'))});
    const Found found = search("regex:.++++++++++++++++++++++++++++++++++++++....*i*r");
    EXPECT_NE(found.outcome, SearchOutcome::Cancelled);
    EXPECT_TRUE(found.rows.empty());
}

TEST(Search, AnExpressionTheMatcherGivesUpOnAnswersNothing) {
    // Each pattern backtracks without end on the name of forty a's; the first
    // would match nothing, the second would match it ("!" at the end), so
    // neither "no match" nor the other rows would be a true answer.
    const std::u16string as(40, u'a');
    InstalledRecords installed(
        {fileAt(u"C:\\x\\plain.txt"), fileAt(u"C:\\x\\" + as + u"!"), fileAt(u"C:\\x\\a!.txt")});
    for (const char* query : {"regex:(a+)+$", "regex:(a|aa)+c|!$", "regex:^(\\w+)+$"}) {
        const Found found = search(query);
        EXPECT_EQ(found.outcome, SearchOutcome::RegexTooComplex) << query;
        EXPECT_TRUE(found.rows.empty()) << query;
    }
    // The same names under patterns that do not backtrack without end.
    EXPECT_EQ(search("regex:a{40}!$").rows.size(), 1u);
    EXPECT_EQ(search("regex:!").rows.size(), 2u);
}

// Stands in for a disk that does not answer: opening a file named stall.txt
// waits until the test lets it go.
struct Stall {
    std::mutex lock;
    std::condition_variable changed;
    bool reached = false;
    bool released = false;
};

Stall& stall() {
    static Stall state;
    return state;
}

void stallOpen(std::u16string_view path) {
    if (fileNameOf(path) != u"stall.txt") return;
    Stall& state = stall();
    std::unique_lock lock(state.lock);
    state.reached = true;
    state.changed.notify_all();
    state.changed.wait(lock, [&] { return state.released; });
}

TEST(Search, WritersGoOnWhileASearchWaitsForADisk) {
    TempTree tree;
    tree.writeFile("stall.txt", "a needle");
    tree.writeFile("victim.txt", "a needle");
    tree.writeFile("sized.txt", "a needle");
    FileRecord unsized = fileAt(tree.enginePath("sized.txt"), 0);  // details read from the disk
    InstalledRecords installed({fileAt(tree.enginePath("stall.txt")), fileAt(tree.enginePath("victim.txt")), unsized});
    // One reader, so that the victim is read only after the stalled file;
    // a second reader could read it before the delete.
    setDiskCheckThreadsForTesting(1);
    setReaderOpenHookForTesting(stallOpen);
    Found found;
    SearchArguments arguments;
    arguments.query = "content:needle";
    arguments.fillDetails = true;
    std::thread searching([&] { found = search(arguments); });
    {
        std::unique_lock lock(stall().lock);
        ASSERT_TRUE(stall().changed.wait_for(lock, std::chrono::seconds(60), [] { return stall().reached; }));
    }
    // The search now waits inside a file open; a delete must not wait for it.
    const std::string victim = wideToUtf8(tree.enginePath("victim.txt"));
    auto deleted = std::async(std::launch::async, [&] { return zent_delete_path(victim.c_str(), false); });
    const bool finished = deleted.wait_for(std::chrono::seconds(30)) == std::future_status::ready;
    {
        std::lock_guard lock(stall().lock);
        stall().released = true;
    }
    stall().changed.notify_all();
    searching.join();
    setReaderOpenHookForTesting(nullptr);
    setDiskCheckThreadsForTesting(0);
    EXPECT_TRUE(finished) << "the delete waited for the search's file read";
    EXPECT_TRUE(deleted.get());
    ASSERT_EQ(found.outcome, SearchOutcome::Rows);
    // Rows come from the copies taken before the delete; the deleted file is
    // no longer on disk to be read.
    EXPECT_EQ(pathsOf(found), (std::vector<std::string>{wideToUtf8(tree.enginePath("stall.txt")),
                                                        wideToUtf8(tree.enginePath("sized.txt"))}));
    EXPECT_EQ(found.rows[1].size, 8u);
}

std::atomic<int>& opens() {
    static std::atomic<int> count{0};
    return count;
}

TEST(Search, ANewerSearchCancelsARunningOne) {
    // Content reading of one large file, a hundred times over, keeps the first
    // search busy long enough; it ends within one chunk once cancelled.
    opens() = 0;
    setReaderOpenHookForTesting([](std::u16string_view) { ++opens(); });
    TempTree tree;
    tree.writeFile("big.txt", std::string(16 << 20, 'x'));
    std::vector<FileRecord> records;
    for (int i = 0; i < 100; ++i) records.push_back(fileAt(tree.enginePath("big.txt")));
    InstalledRecords installed(std::move(records));

    const uint64_t before = engineState().searchGeneration.load();
    Found first;
    std::thread running([&] { first = search("content:needle"); });
    while (engineState().searchGeneration.load() == before) std::this_thread::yield();
    const Found second = search("");
    running.join();

    setReaderOpenHookForTesting(nullptr);
    EXPECT_EQ(second.outcome, SearchOutcome::Rows);
    EXPECT_EQ(second.rows.size(), 100u);
    EXPECT_EQ(first.outcome, SearchOutcome::Cancelled);
    EXPECT_GE(first.timing.inspected, 1u);
    EXPECT_LT(opens().load(), 100);
    EXPECT_EQ(first.timing.scanMs, 0);
    EXPECT_EQ(first.timing.rowCount, 0u);
}

}  // namespace
