/*
 * Builds small folder trees on the real disk, indexes them with indexFolderWalk or
 * indexVolumeWalk, and checks the records, their order and the way a walk fails or is cancelled.
 * Most tests go through the walk helper, which adds tree-relative paths so that expectations do
 * not depend on where the tree lies. The indexing generation and the progress count live in the
 * shared engineState(), and the POSIX tests also rely on the process-wide drive map. Listing order
 * belongs to the file system, so tests sort paths or compare them in groups.
 */
#include "engine/indexing/volume_walk.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include "base/file_categories.h"
#include "base/utf_text.h"
#include "engine/cache/index_cache.h"
#include "engine/core/engine_state.h"
#include "engine/core/errors.h"
#include "engine/index/record_details.h"
#include "platform/files.h"
#include "tests/support/cache_folder.h"
#include "tests/support/temp_tree.h"

#if !defined(_WIN32)
#include <sys/fsuid.h>

#include "platform/posix/drive_map.h"
#endif

namespace fs = std::filesystem;

namespace {

// Both failure tests pass this text through platformFailureMessage with an error code, so it must
// match the engine's wording exactly.
constexpr const char* rootMessage = "Fallback indexing failed because drive root is not accessible.";

// What one walk gave back. paths[i] belongs to index.records[i], and tests use a position found in
// one to read the other, so paths must not be sorted in place.
struct Walk {
    bool ok = false;
    bool cancelled = false;
    std::string error;
    FileIndex index;
    // Record paths relative to the tree, with forward slashes.
    std::vector<std::string> paths;
};

// Runs one walk under a ticket for the given generation and returns all its outputs together. A
// failed walk is returned too, not reported here, so callers check ok themselves.
Walk walk(const TempTree& tree, bool includeDirectories, uint64_t generation = 0) {
    Walk result;
    result.ok = indexFolderWalk(tree.engineRoot(), result.index, includeDirectories, indexingTicket(generation),
                                result.cancelled, result.error);
    const size_t rootLength = tree.engineRoot().size();
    for (const FileRecord& record : result.index.records) {
        std::string relative = wideToUtf8(std::u16string_view(record.path).substr(rootLength));
        std::replace(relative.begin(), relative.end(), '\\', '/');
        result.paths.push_back(relative);
    }
    return result;
}

// The result is an index into records only if the path was found. Otherwise the test is marked
// failed and the answer is paths.size(), one past the last record.
size_t positionOf(const Walk& result, const std::string& path) {
    const auto found = std::find(result.paths.begin(), result.paths.end(), path);
    EXPECT_NE(found, result.paths.end()) << path;
    return static_cast<size_t>(found - result.paths.begin());
}

#if !defined(_WIN32)
// Root may read any folder; a thread whose file-system user is "nobody" may not.
struct UnprivilegedFiles {
    // setfsuid returns the previous id, which the destructor needs. It changes the calling thread
    // only, so the walk has to run on this thread. For a root process, leaving id 0 also drops the
    // capabilities that override file permissions.
    UnprivilegedFiles() : previous(setfsuid(65534)) {}
    // Gives the thread its rights back at the end of the scope, before the test changes
    // permissions again.
    ~UnprivilegedFiles() { setfsuid(previous); }
    int previous;
};
#endif

TEST(VolumeWalk, WalksDepthFirstTakingTheLastFoundSubfolderFirst) {
    TempTree tree;
    tree.writeFile("c.txt");
    tree.writeFile("a/a1.txt");
    tree.writeFile("a/x/deep.txt");
    tree.writeFile("b/b1.txt");

    const Walk result = walk(tree, true);
    ASSERT_TRUE(result.ok) << result.error;
    // Three entries in the root, a1.txt and x in a, deep.txt in x, b1.txt in b: 7. The slices
    // taken below rely on this count.
    ASSERT_EQ(result.paths.size(), 7u);
    EXPECT_EQ(result.index.rootPath, tree.engineRoot());

    // The root's three entries come first, in listing order.
    const std::vector<std::string> rootGroup(result.paths.begin(), result.paths.begin() + 3);
    for (const char* name : {"a", "b", "c.txt"}) {
        EXPECT_NE(std::find(rootGroup.begin(), rootGroup.end(), name), rootGroup.end()) << name;
    }
    // Whichever of a and b was listed last is walked first, and a's own
    // subfolder x is walked as soon as a's entries are out.
    const bool bFirst = positionOf(result, "b") > positionOf(result, "a");
    // If the listing gave a, b, c.txt, then b was found last: b/b1.txt comes first, then a's two
    // entries, then a/x/deep.txt. The order of the groups is fixed, the order inside a group is
    // not.
    const std::vector<std::vector<std::string>> groups =
        bFirst ? std::vector<std::vector<std::string>>{{"b/b1.txt"}, {"a/a1.txt", "a/x"}, {"a/x/deep.txt"}}
               : std::vector<std::vector<std::string>>{{"a/a1.txt", "a/x"}, {"a/x/deep.txt"}, {"b/b1.txt"}};
    // Skips the root's three entries; the groups then cover the other 1 + 2 + 1 = 4.
    size_t at = 3;
    for (const auto& group : groups) {
        std::vector<std::string> seen(result.paths.begin() + at, result.paths.begin() + at + group.size());
        // Sorted because a1.txt and x may be listed either way round.
        std::sort(seen.begin(), seen.end());
        EXPECT_EQ(seen, group);
        at += group.size();
    }
}

TEST(VolumeWalk, RecordsCarryNumbersExtensionsAndCategories) {
    TempTree tree;
    tree.writeFile("photos.2020/Beach.JPG");
    tree.writeFile(".hidden");
    tree.writeFile("notes");

    const Walk result = walk(tree, true);
    ASSERT_TRUE(result.ok) << result.error;
    ASSERT_EQ(result.paths.size(), 4u);
    for (size_t i = 0; i < result.index.records.size(); ++i) {
        const FileRecord& record = result.index.records[i];
        // Numbers follow the order of the records, starting at 1. They are not the file system's
        // own, and no record points to its parent.
        EXPECT_EQ(record.fileReference, i + 1);
        EXPECT_EQ(record.parentReference, 0u);
    }
    // An extension is stored in lower case without its dot, and folders get one too. A dot at the
    // start of a name does not begin an extension, and a folder keeps the folder category whatever
    // its extension.
    const struct {
        const char* path;
        const char16_t* extension;
        bool isDirectory;
        Category category;
    } cases[] = {
        {"photos.2020", u"2020", true, categoryFolder},
        {"photos.2020/Beach.JPG", u"jpg", false, categoryImage},
        {".hidden", u"", false, categoryOther},
        {"notes", u"", false, categoryOther},
    };
    for (const auto& c : cases) {
        const FileRecord& record = result.index.records[positionOf(result, c.path)];
        EXPECT_EQ(record.extension, c.extension) << c.path;
        EXPECT_EQ(record.isDirectory, c.isDirectory) << c.path;
        EXPECT_EQ(record.category, c.category) << c.path;
    }
    // Even with folder records present, a walk leaves the directory table empty and does not mark
    // the index as live capable.
    EXPECT_TRUE(result.index.directories.empty());
    EXPECT_EQ(result.index.rootReference, 0u);
    EXPECT_FALSE(result.index.liveCapable);
}

// Every record, folders included, holds exactly what a look-up of the item
// gives (Windows' listing carries it, the POSIX walk reads it per entry),
// and keeps it through the cache. Folders have size 0 and their own times.
TEST(VolumeWalk, RecordsCarryWhatALookUpGives) {
    ScopedCacheFolder cacheFolder;
    TempTree tree{u'W'};
    tree.writeFile("empty.txt");
    tree.writeFile("twelve.txt", "twelve bytes");
    tree.writeFile("docs/large.bin", std::string(70000, 'x'));
    tree.makeFolder("docs/inner");

    Walk result = walk(tree, true);
    ASSERT_TRUE(result.ok) << result.error;
    ASSERT_EQ(result.paths.size(), 5u);
    for (const FileRecord& record : result.index.records) {
        SCOPED_TRACE(wideToUtf8(record.path));
        FileAttributes disk;
        ASSERT_TRUE(readFileAttributes(record.path, disk));
        FileRecord expected;
        // Raw disk values pass through setRecordDetails, so both sides of the comparison are
        // converted the same way. A folder's own size on disk is replaced by 0.
        setRecordDetails(expected, record.isDirectory ? 0 : disk.size, disk.creationTime, disk.lastWriteTime);
        // Keeps the test from passing with both times at zero.
        EXPECT_GT(expected.modifiedUnix, 0);
        EXPECT_EQ(record.size, expected.size);
        EXPECT_EQ(record.createdUnix, expected.createdUnix);
        EXPECT_EQ(record.modifiedUnix, expected.modifiedUnix);
        EXPECT_EQ(record.changedUnix, expected.changedUnix);
    }
    // A fixed number, independent of the look-up the other checks are built on.
    EXPECT_EQ(result.index.records[positionOf(result, "docs/large.bin")].size, 70000u);

    // The cache is loaded below for drive W with folders, so the index must carry that letter and
    // that flag when it is saved.
    result.index.driveLetter.assign(1, u'W');
    result.index.includeDirectories = true;
    ASSERT_TRUE(saveIndexCache(result.index));
    const std::optional<FileIndex> loaded = loadIndexCache(u'W', true, false);
    ASSERT_TRUE(loaded.has_value());
    // Must stop the test on a mismatch, since the loop reads both lists with one index.
    ASSERT_EQ(loaded->records.size(), result.index.records.size());
    for (size_t i = 0; i < loaded->records.size(); ++i) {
        const FileRecord& saved = result.index.records[i];
        const FileRecord& back = loaded->records[i];
        EXPECT_EQ(std::tie(back.path, back.size, back.createdUnix, back.modifiedUnix, back.changedUnix),
                  std::tie(saved.path, saved.size, saved.createdUnix, saved.modifiedUnix, saved.changedUnix));
    }
}

TEST(VolumeWalk, WithoutFoldersNumbersFilesWithoutGapsAndPublishesProgress) {
    TempTree tree;
    // Spread over nested folders so that skipped folder records would leave gaps.
    for (int i = 0; i < 4100; ++i) {
        // Names stay unique through i: file 4099 becomes d4/e1/f4099. The tree has 7 outer and 21
        // inner folders.
        std::string path = "d";
        path += std::to_string(i % 7);
        path += "/e";
        path += std::to_string(i % 3);
        path += "/f";
        path += std::to_string(i);
        tree.writeFile(path);
    }
    // The count is shared by the process, so a value left by an earlier walk has to be cleared
    // first.
    engineState().indexedFileCount = 0;

    const Walk result = walk(tree, false);
    ASSERT_TRUE(result.ok) << result.error;
    ASSERT_EQ(result.index.records.size(), 4100u);
    for (size_t i = 0; i < result.index.records.size(); ++i) {
        // The 28 folders are entered but take no number, so the files run from 1 to 4100.
        EXPECT_EQ(result.index.records[i].fileReference, i + 1);
        EXPECT_FALSE(result.index.records[i].isDirectory);
    }
    // Published at multiples of 4096 only; the final count is the caller's.
    EXPECT_EQ(engineState().indexedFileCount.load(), 4096);
}

TEST(VolumeWalk, RecordsLinksWithoutEnteringThem) {
    TempTree tree;
    tree.writeFile("inner/file.txt");
    std::error_code error;
    // A link back to the root: followed, it would make the walk endless.
    fs::create_directory_symlink(tree.nativePath(), tree.nativePath("inner/loop"), error);
    if (error) GTEST_SKIP() << "links cannot be made here: " << error.message();

    const Walk result = walk(tree, true);
    ASSERT_TRUE(result.ok) << result.error;
    std::vector<std::string> paths = result.paths;
    std::sort(paths.begin(), paths.end());
    EXPECT_EQ(paths, (std::vector<std::string>{"inner", "inner/file.txt", "inner/loop"}));
    // The link counts as a folder because its target is one, yet nothing below it appears.
    EXPECT_TRUE(result.index.records[positionOf(result, "inner/loop")].isDirectory);
}

TEST(VolumeWalk, InaccessibleRootFailsWithThePlatformError) {
    TempTree tree;
    tree.writeFile("plain.txt");
    FileIndex index;
    // Old records and a set cancel flag go in, to show that a failed walk resets both instead of
    // leaving them behind.
    index.records.resize(3);
    bool cancelled = true;
    std::string error;

    const struct {
        std::u16string root;
        std::vector<uint32_t> codes;  // missing: 2 or 3 depending on the system
    } cases[] = {
        {tree.enginePath("missing"), {2, 3}},
        {tree.enginePath("plain.txt"), {267}},
    };
    for (const auto& c : cases) {
        // Cleared so that the second case cannot pass on the message of the first.
        error.clear();
        EXPECT_FALSE(indexFolderWalk(c.root, index, true, WorkTicket{}, cancelled, error));
        EXPECT_FALSE(cancelled);
        EXPECT_TRUE(index.records.empty());
        bool matched = false;
        // Any listed code will do. A plain file given as the root must produce 267 on each system.
        for (uint32_t code : c.codes) matched = matched || error == platformFailureMessage(rootMessage, code);
        EXPECT_TRUE(matched) << error;
    }
}

TEST(VolumeWalk, MovedGenerationCancelsWithoutResult) {
    TempTree tree;
    tree.writeFile("a.txt");
    EngineState& state = engineState();
    const uint64_t current = state.indexGeneration.load();

    // One more than the current generation makes the ticket out of date without touching the
    // engine's state. Cancelling is not an error, so the error text stays empty, and neither
    // records nor root path are handed out.
    Walk stale = walk(tree, true, current + 1);
    EXPECT_FALSE(stale.ok);
    EXPECT_TRUE(stale.cancelled);
    EXPECT_TRUE(stale.error.empty());
    EXPECT_TRUE(stale.index.records.empty());
    EXPECT_TRUE(stale.index.rootPath.empty());

    // The same tree under the current generation, to show that the ticket alone stopped the first
    // walk.
    const Walk live = walk(tree, true, current);
    EXPECT_TRUE(live.ok);
    EXPECT_FALSE(live.cancelled);
    EXPECT_EQ(live.paths, std::vector<std::string>{"a.txt"});
}

#if !defined(_WIN32)
TEST(VolumeWalk, DriveLetterWalksTheMappedFolder) {
    TempTree tree(u'W');
    tree.writeFile("x.txt");
    FileIndex index;
    bool cancelled = false;
    std::string error;
    ASSERT_TRUE(indexVolumeWalk(u'W', index, true, WorkTicket{}, cancelled, error)) << error;
    // Root and records are spelled with the drive letter, never with the POSIX folder behind it.
    EXPECT_EQ(index.rootPath, u"W:\\");
    ASSERT_EQ(index.records.size(), 1u);
    EXPECT_EQ(index.records[0].path, u"W:\\x.txt");

    // A letter with no folder behind it.
    EXPECT_FALSE(indexVolumeWalk(u'Q', index, true, WorkTicket{}, cancelled, error));
    // Here the code must be exactly 3, while a missing folder below may give 2 or 3.
    EXPECT_EQ(error, platformFailureMessage(rootMessage, 3));
}

// A folder's record comes from its parent's listing, so closed is indexed although its contents
// stay unknown, and the walk still succeeds.
TEST(VolumeWalk, SkipsFoldersThatCannotBeListed) {
    TempTree tree;
    tree.writeFile("open/seen.txt");
    tree.writeFile("closed/unseen.txt");
    fs::permissions(tree.nativePath("closed"), fs::perms::none);
    {
        UnprivilegedFiles unprivileged;
        const Walk result = walk(tree, true);
        ASSERT_TRUE(result.ok) << result.error;
        std::vector<std::string> paths = result.paths;
        std::sort(paths.begin(), paths.end());
        EXPECT_EQ(paths, (std::vector<std::string>{"closed", "open", "open/seen.txt"}));
    }
    // A root that exists but cannot be listed gives an empty index, not a failure.
    fs::permissions(tree.nativePath(), fs::perms::none);
    {
        UnprivilegedFiles unprivileged;
        const Walk result = walk(tree, true);
        EXPECT_TRUE(result.ok) << result.error;
        EXPECT_TRUE(result.index.records.empty());
    }
    // The root comes first: without rights on it, an ordinary user could not reach closed to
    // change it back.
    fs::permissions(tree.nativePath(), fs::perms::owner_all);
    fs::permissions(tree.nativePath("closed"), fs::perms::owner_all);
}

TEST(VolumeWalk, DoesNotEnterVirtualFileSystems) {
    if (!fs::exists("/proc/self/mountinfo")) GTEST_SKIP() << "no /proc here";
    TempTree tree;
    // The tree itself is the mount here: /proc behind drive V.
    setenv("KESTRION_DRIVES", "C=/;V=/proc", 1);
    // Has to follow setenv, so that the map is built from the new value.
    reloadDriveMap();
    FileIndex index;
    bool cancelled = false;
    std::string error;
    ASSERT_TRUE(indexVolumeWalk(u'V', index, true, WorkTicket{}, cancelled, error)) << error;
    // /proc is full of entries, so success with no records shows that the walk stopped at the root
    // instead of failing to open it.
    EXPECT_TRUE(index.records.empty());
}
#endif

}  // namespace
