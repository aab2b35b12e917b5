// Content search over files that change while it reads them: truncated
// between chunks, deleted, recreated, or locked by another program. Such a
// file silently drops out or is read as it stands; the search ends normally
// and finds what did not change.
#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <thread>

#include "base/path_text.h"
#include "base/utf_text.h"
#include "engine/search/content_search.h"
#include "engine/search/search.h"
#include "tests/support/installed_records.h"
#include "tests/support/locked_file.h"
#include "tests/support/temp_tree.h"

namespace fs = std::filesystem;

namespace {

// Several read chunks of filler with the term at the very end, so that a file
// cut short while it is read loses the term.
std::string spanningChunks(bool withTerm) {
    std::string content(3 * contentChunkBytes + 17, 'x');
    if (withTerm) content += " NEEDLE";
    return content;
}

std::string changingName(unsigned number) {
    std::string name = "changing";
    name += std::to_string(number);
    name += ".txt";
    return name;
}

FileRecord fileAt(const std::u16string& path) {
    FileRecord record;
    record.path = path;
    record.extension = extensionOf(fileNameOf(path));
    record.size = 1;  // stored, so the search asks nothing of the file system but its text
    return record;
}

std::set<std::string> contentSearch(const char* query) {
    SearchArguments arguments;
    arguments.query = query;
    arguments.limit = 5000;
    SearchTiming timing{};
    std::vector<SearchRow> rows;
    EXPECT_EQ(runSearch(arguments, timing, rows), SearchOutcome::Rows);
    std::set<std::string> names;
    for (const SearchRow& row : rows) names.insert(wideToUtf8(row.name));
    return names;
}

TEST(ContentSearchFaults, FilesChangingWhileTheSearchReadsThem) {
    TempTree tree;
    tree.writeFile("stable-hit.txt", spanningChunks(true));
    tree.writeFile("stable-miss.txt", spanningChunks(false));
    std::vector<FileRecord> records = {fileAt(tree.enginePath("stable-hit.txt")),
                                       fileAt(tree.enginePath("stable-miss.txt")),
                                       fileAt(tree.enginePath("never-there.txt"))};
    const unsigned changing = 6;
    for (unsigned i = 0; i < changing; ++i) {
        tree.writeFile(changingName(i), spanningChunks(true));
        records.push_back(fileAt(tree.enginePath(changingName(i))));
    }
    InstalledRecords installed(std::move(records));

    std::atomic<bool> stop{false};
    std::thread changer([&] {
        std::error_code ignored;
        for (unsigned round = 0; !stop; ++round) {
            const fs::path file = tree.nativePath(changingName(round % changing));
            switch (round % 4) {
                case 0: fs::resize_file(file, contentChunkBytes + 5, ignored); break;
                case 1: fs::remove(file, ignored); break;
                case 2: std::ofstream(file, std::ios::binary) << spanningChunks(true); break;
                default: fs::resize_file(file, 0, ignored); break;
            }
        }
    });
    for (int search = 0; search < 25; ++search) {
        const std::set<std::string> found = contentSearch("content:needle");
        EXPECT_EQ(found.count("stable-hit.txt"), 1u) << "search " << search;
        for (const std::string& name : found) {
            EXPECT_TRUE(name == "stable-hit.txt" || name.rfind("changing", 0) == 0) << name;
        }
    }
    stop = true;
    changer.join();
}

TEST(ContentSearchFaults, LockedFileDropsOutSilently) {
    TempTree tree;
    tree.writeFile("open.txt", "a needle");
    tree.writeFile("locked.txt", "a needle");
    const LockedFile locked(tree.nativePath("locked.txt"));
    if (!locked.active()) GTEST_SKIP() << "no exclusive file locks on this platform";
    InstalledRecords installed({fileAt(tree.enginePath("locked.txt")), fileAt(tree.enginePath("open.txt"))});
    EXPECT_EQ(contentSearch("content:needle"), std::set<std::string>{"open.txt"});
}

}  // namespace
