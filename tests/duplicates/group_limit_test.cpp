// A scan cut short by the group limit returns the groups that free the most
// bytes, and reads no class that could not free as much as the least of them.
#include <gtest/gtest.h>

#include <mutex>
#include <set>
#include <string>

#include "base/utf_text.h"
#include "engine/duplicates/find_duplicates.h"
#include "platform/file_reader.h"
#include "tests/duplicates/scan_tree.h"

namespace {

// Every worker of the scan calls the open hook, several at once.
struct OpenedFiles {
    std::mutex lock;
    std::set<std::string> names;

    void add(std::u16string_view path) {
        std::string name = wideToUtf8(path);
        std::lock_guard guard(lock);
        names.insert(std::move(name));
    }
    size_t count(const std::u16string& path) {
        std::lock_guard guard(lock);
        return names.count(wideToUtf8(path));
    }
};

OpenedFiles& opened() {
    static OpenedFiles files;
    return files;
}

std::vector<DuplicateGroup> scan(uint32_t maxGroups) {
    DuplicateScan& state = duplicateScan();
    state.cancelRequested = false;
    state.scannedFiles = 0;
    state.totalFiles = 0;
    state.groupsFound = 0;
    return findDuplicates(clampDuplicateLimits(1, maxGroups, 400));
}

TEST(GroupLimit, KeepsTheGroupsThatFreeTheMost) {
    ScanTree tree;
    auto copies = [&](const std::string& name, size_t size, int count, uint32_t seed) {
        for (int i = 0; i < count; ++i) tree.file(name + std::to_string(i), patternBytes(size, seed));
    };
    // Listed smallest first, so that neither index order nor size order
    // gives the answer.
    copies("pair50-", 50, 2, 1);      // frees 50
    copies("pair100-", 100, 2, 2);    // 100
    copies("triple300-", 300, 3, 3);  // 600
    copies("five200-", 200, 5, 4);    // 800
    copies("pair1000-", 1000, 2, 5);  // 1000
    // Equal sizes that could free 9000 but hold no copies.
    for (int i = 0; i < 10; ++i) tree.file("unlike-" + std::to_string(i), patternBytes(1000 + 1, 10 + i));
    tree.install();

    const struct {
        uint32_t maxGroups;
        std::vector<uint64_t> sizes;
    } cases[] = {
        {1, {1000}},
        {2, {1000, 200}},
        {3, {1000, 200, 300}},
        {9, {1000, 200, 300, 100, 50}},
    };
    for (const auto& c : cases) {
        const std::vector<DuplicateGroup> groups = scan(c.maxGroups);
        std::vector<uint64_t> sizes;
        std::set<std::string> sequences;
        for (const DuplicateGroup& group : groups) {
            sizes.push_back(group.size);
            sequences.insert(group.groupId.substr(34));
        }
        EXPECT_EQ(sizes, c.sizes) << c.maxGroups;
        EXPECT_EQ(sequences.size(), groups.size()) << c.maxGroups;
        EXPECT_EQ(duplicateScan().groupsFound.load(), groups.size()) << c.maxGroups;
    }

    // One group wanted: once a pair freeing 1000 bytes is kept, the classes
    // that free 100 or 50 at most are never opened.
    opened().names.clear();
    setReaderOpenHookForTesting([](std::u16string_view path) { opened().add(path); });
    scan(1);
    setReaderOpenHookForTesting(nullptr);
    for (const char* name : {"pair50-0", "pair100-0"}) EXPECT_EQ(opened().count(tree.path(name)), 0u) << name;
    EXPECT_EQ(opened().count(tree.path("pair1000-0")), 1u);
}

}  // namespace
