// Several threads read the files of one search: the rows and their order
// must be those of one thread reading them in index order, and a newer
// search stops every reader.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <string>
#include <vector>

#include "base/path_text.h"
#include "base/utf_text.h"
#include "engine/core/engine_state.h"
#include "engine/search/content_search.h"
#include "engine/search/disk_checks.h"
#include "engine/search/search.h"
#include "include/kestrion.h"
#include "platform/file_reader.h"
#include "tests/support/installed_records.h"
#include "tests/support/temp_tree.h"

namespace {

// Files of several sizes, a third holding the term (one past a chunk
// boundary), some without stored details, one missing.
std::vector<FileRecord> writeFiles(TempTree& tree) {
    std::vector<FileRecord> records;
    for (int i = 0; i < 60; ++i) {
        const std::string name = "d" + std::to_string(i % 4) + "/file" + std::to_string(i) + ".txt";
        std::string text(i % 7 == 0 ? 2 * contentChunkBytes : 200 + 37 * i, 'x');
        if (i % 3 == 0) text.insert(i % 7 == 0 ? contentChunkBytes - 2 : text.size() / 2, "NeEdLe");
        if (i != 31) tree.writeFile(name, text);
        FileRecord record;
        record.path = tree.enginePath(name);
        record.extension = u"txt";
        record.size = i % 5 == 0 ? 0 : text.size();  // 0: unknown, read from the disk when needed
        records.push_back(std::move(record));
    }
    return records;
}

struct Answer {
    std::vector<std::string> paths;
    uint64_t matched = 0;
    bool operator==(const Answer&) const = default;
};

Answer search(const char* query, uint32_t limit, bool fillDetails, uint64_t minSize = 0) {
    SearchArguments arguments;
    arguments.query = query;
    arguments.limit = limit;
    arguments.fillDetails = fillDetails;
    arguments.minSize = minSize;
    SearchTiming timing{};
    std::vector<SearchRow> rows;
    EXPECT_EQ(runSearch(arguments, timing, rows), SearchOutcome::Rows) << query;
    Answer answer;
    for (const SearchRow& row : rows) answer.paths.push_back(wideToUtf8(row.path) + " " + std::to_string(row.size));
    answer.matched = timing.matched;
    return answer;
}

TEST(ContentParallel, AnswersEqualOneThreadsAnswers) {
    TempTree tree;
    InstalledRecords installed(writeFiles(tree), true);
    const struct {
        const char* query;
        uint32_t limit;
        bool fillDetails;
        uint64_t minSize;
    } cases[] = {
        {"content:needle", 0, false, 0},  {"content:needle", 3, false, 0},    {"content:needle", 5, true, 0},
        {"file1 content:needle", 4, false, 0}, {"file content:needle", 0, true, 0}, {"ext:txt", 9, false, 1000},
        {"utf8content:needle", 2, false, 300},
    };
    for (const auto& c : cases) {
        setDiskCheckThreadsForTesting(1);
        const Answer alone = search(c.query, c.limit, c.fillDetails, c.minSize);
        EXPECT_FALSE(alone.paths.empty()) << c.query;
        for (const size_t threads : {2, 5}) {
            setDiskCheckThreadsForTesting(threads);
            EXPECT_EQ(search(c.query, c.limit, c.fillDetails, c.minSize), alone) << c.query << " on " << threads;
        }
    }
    setDiskCheckThreadsForTesting(0);
}

std::atomic<uint64_t> bytesRead{0};

// A newer search starts as soon as the first file opens.
TEST(ContentParallel, ANewerSearchStopsEveryReader) {
    TempTree tree;
    std::vector<FileRecord> records;
    for (int i = 0; i < 12; ++i) {
        const std::string name = "big" + std::to_string(i) + ".txt";
        tree.writeFile(name, std::string(4 * contentChunkBytes, 'x'));
        FileRecord record;
        record.path = tree.enginePath(name);
        record.size = 4 * contentChunkBytes;
        records.push_back(std::move(record));
    }
    InstalledRecords installed(std::move(records));
    const size_t threads = 4;
    setDiskCheckThreadsForTesting(threads);
    setReaderReadHookForTesting([](size_t bytes) { bytesRead += bytes; });
    setReaderOpenHookForTesting([](std::u16string_view) { engineState().searchGeneration.fetch_add(1); });
    SearchArguments arguments;
    arguments.query = "content:needle";
    SearchTiming timing{};
    std::vector<SearchRow> rows;
    EXPECT_EQ(runSearch(arguments, timing, rows), SearchOutcome::Cancelled);
    setReaderOpenHookForTesting(nullptr);
    setReaderReadHookForTesting(nullptr);
    setDiskCheckThreadsForTesting(0);
    // Each reader reads at most the chunk it was at.
    EXPECT_LE(bytesRead.load(), threads * contentChunkBytes);
}

// The budget ends every reader as a newer search does, and the search says
// why instead of answering with the rows it had.
TEST(ContentParallel, ASearchPastItsBudgetEndsWithTheReason) {
    TempTree tree;
    InstalledRecords installed(writeFiles(tree));
    setDiskCheckThreadsForTesting(4);
    setContentSearchBudgetForTesting(std::chrono::milliseconds(0));
    SearchArguments arguments;
    arguments.query = "content:needle";
    SearchTiming timing{};
    std::vector<SearchRow> rows;
    EXPECT_EQ(runSearch(arguments, timing, rows), SearchOutcome::ContentTooSlow);
    char* json = zent_search_files_json("content:needle", nullptr, 0, UINT64_MAX, INT64_MIN, INT64_MAX, 0, false, 0);
    EXPECT_STREQ(json, "[]");
    zent_free_string(json);
    EXPECT_STREQ(zent_last_error(), "The content search took too long (the limit is 10 s).");
    // Within the budget the same search has its rows, and clears its own text.
    setContentSearchBudgetForTesting(std::chrono::milliseconds(-1));
    json = zent_search_files_json("content:needle", nullptr, 0, UINT64_MAX, INT64_MIN, INT64_MAX, 0, false, 0);
    EXPECT_STRNE(json, "[]");
    zent_free_string(json);
    EXPECT_STREQ(zent_last_error(), "");
    setDiskCheckThreadsForTesting(0);
}

}  // namespace
