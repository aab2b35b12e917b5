// Saving the cache while something gets in the way: the name always holds a
// whole file, the last good one survives a failed save, and no temporary is
// left behind.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#if !defined(_WIN32)
#include <unistd.h>
#endif

#include "engine/cache/cache_location.h"
#include "engine/cache/index_cache.h"
#include "platform/processes.h"
#include "tests/cache/cache_save_fault.h"
#include "tests/support/cache_folder.h"

namespace fs = std::filesystem;

namespace {

// Paths all made of mark, long enough that the file spans several read
// buffers of the loader.
FileIndex namedIndex(char16_t mark, size_t count) {
    FileIndex index;
    index.driveLetter = u"C";
    index.includeDirectories = true;
    index.rootPath = u"C:\\";
    const std::u16string padding(180, mark);
    for (size_t i = 0; i < count; ++i) {
        FileRecord record;
        record.fileReference = i + 1;
        record.path = u"C:\\" + padding + u"\\" + std::u16string(1, mark) + u".txt";
        index.records.push_back(std::move(record));
    }
    return index;
}

bool isWholeNamedIndex(const FileIndex& index, char16_t mark, size_t count) {
    if (index.records.size() != count) return false;
    for (const FileRecord& record : index.records) {
        if (record.path.size() != 3 + 180 + 1 + 5 || record.path[3] != mark || record.path[184] != mark) return false;
    }
    return true;
}

size_t filesIn(const fs::path& folder) {
    size_t count = 0;
    for ([[maybe_unused]] const auto& entry : fs::directory_iterator(folder)) ++count;
    return count;
}

TEST(CacheSaveFaults, LoadsDuringRepeatedSavesSeeOneWholeFile) {
    ScopedCacheFolder cache;
    const FileIndex first = namedIndex(u'a', 4000);
    const FileIndex second = namedIndex(u'b', 2500);
    ASSERT_TRUE(saveIndexCache(first));

    std::atomic<bool> saving{true};
    std::thread saver([&] {
        // A save may fail where an open file cannot be replaced; the file
        // under the name must stay whole either way.
        for (int i = 0; i < 24; ++i) saveIndexCache(i % 2 == 0 ? second : first);
        saving = false;
    });
    int loads = 0;
    int failed = 0;
    while (saving || loads < 3) {
        const std::optional<FileIndex> loaded = loadIndexCache(u'C', true, false);
        ++loads;
        if (!loaded) {
            ++failed;
            continue;
        }
        EXPECT_TRUE(isWholeNamedIndex(*loaded, u'a', 4000) || isWholeNamedIndex(*loaded, u'b', 2500))
            << "load " << loads << " mixed two files: " << loaded->records.size() << " records";
    }
    saver.join();
#if defined(_WIN32)
    // Windows may refuse an open while the name is being replaced; such a load
    // fails like a missing file and the caller indexes again.
    EXPECT_LT(failed, loads);
#else
    EXPECT_EQ(failed, 0) << "of " << loads << " loads";
#endif
    EXPECT_EQ(filesIn(cacheFilePath(u'C', true, false).parent_path()), 1u) << "temporary files left behind";
}

TEST(CacheSaveFaults, FailedRenameKeepsNothingAndChangesNothing) {
    ScopedCacheFolder cache;
    // The file's name is taken by a folder that cannot be replaced.
    fs::create_directories(cacheFilePath(u'C', true, false) / "inside");
    EXPECT_FALSE(saveIndexCache(namedIndex(u'a', 10)));
    EXPECT_TRUE(fs::is_directory(cacheFilePath(u'C', true, false) / "inside"));
    EXPECT_EQ(filesIn(cacheFilePath(u'C', true, false).parent_path()), 1u);
    EXPECT_FALSE(loadIndexCache(u'C', true, false).has_value());
}

TEST(CacheSaveFaults, SaveThatCannotWriteKeepsTheLastGoodFile) {
    ScopedCacheFolder cache;
    ASSERT_TRUE(saveIndexCache(namedIndex(u'a', 50)));
    for (const CacheWriteBlock block : cacheWriteBlocks()) {
        SCOPED_TRACE(cacheWriteBlockName(block));
        {
            const BlockedCacheWrites blocked(cacheFilePath(u'C', true, false).parent_path(), block);
            if (!blocked.active()) continue;
            EXPECT_FALSE(saveIndexCache(namedIndex(u'b', 3000)));
        }
        const std::optional<FileIndex> loaded = loadIndexCache(u'C', true, false);
        ASSERT_TRUE(loaded.has_value());
        EXPECT_TRUE(isWholeNamedIndex(*loaded, u'a', 50));
        EXPECT_EQ(filesIn(cacheFilePath(u'C', true, false).parent_path()), 1u) << "temporary files left behind";
    }
    // Once writing works again the next save replaces the file.
    ASSERT_TRUE(saveIndexCache(namedIndex(u'b', 30)));
    EXPECT_TRUE(isWholeNamedIndex(*loadIndexCache(u'C', true, false), u'b', 30));
}

// Saves killed half-way (kill -9, power loss) leave their temporaries; the
// next save removes those of saves that no longer run, and only those.
TEST(CacheSaveFaults, TheNextSaveRemovesWhatKilledSavesLeft) {
    ScopedCacheFolder cache;
    const fs::path folder = cacheFilePath(u'C', true, false).parent_path();
    fs::create_directories(folder);
    const std::string self = std::to_string(currentProcessId());
    // Above Linux's largest process id and odd, which no Windows one is.
    const std::string ended = "2147483631";
    struct Leftover {
        std::string name;
        bool old;  // last written an hour ago
        bool stays;
    };
    std::vector<Leftover> leftovers = {
        {"index-C-with-dirs.bin.0123456789abcdef-" + ended + ".tmp", false, false},
        {"index-D-files-only.bin.00000000000000aa-" + ended + ".tmp", false, false},
        {"index-C-with-dirs.bin.0123456789abcdef-" + self + ".tmp", false, false},  // an earlier process's id
        {"index-all-drives-with-dirs.bin.fedcba9876543210.tmp", true, false},  // unnamed writer, long quiet
        {"index-C-with-dirs.bin.fedcba9876543211.tmp", false, true},           // unnamed writer, just written
        {"index-C-with-dirs.bin.0123456789abcdef-12x.tmp", false, true},       // not of our making
        {"notes.tmp", true, true},
    };
#if !defined(_WIN32)
    leftovers.push_back({"index-C-with-dirs.bin.0123456789abcdef-" + std::to_string(getppid()) + ".tmp", true, true});
#endif
    for (const Leftover& leftover : leftovers) {
        std::ofstream(folder / leftover.name) << "half a cache";
        if (leftover.old) fs::last_write_time(folder / leftover.name, fs::file_time_type::clock::now() - std::chrono::hours(1));
    }
    ASSERT_TRUE(saveIndexCache(namedIndex(u'a', 10)));
    for (const Leftover& leftover : leftovers) {
        EXPECT_EQ(fs::exists(folder / leftover.name), leftover.stays) << leftover.name;
    }
    EXPECT_TRUE(isWholeNamedIndex(*loadIndexCache(u'C', true, false), u'a', 10));
}

}  // namespace
