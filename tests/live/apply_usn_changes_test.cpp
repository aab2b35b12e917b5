#include "engine/live/apply_usn_changes.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/temp_tree.h"

namespace {

constexpr uint64_t root = 5;
constexpr uint32_t created = 0x00000100;

struct Volume {
    TempTree tree;
    InstalledIndex index;

    Volume() {
        index.rootReference = root;
        index.rootPath = tree.engineRoot();
        if (index.rootPath.back() != u'\\') index.rootPath.push_back(u'\\');
        index.directories[root] = DirectoryEntry{0, u"", true};
    }

    FileRecord record(uint64_t reference) const {
        const uint32_t position = positionOf(index, reference);
        if (position == ReferenceTable::none) throw std::out_of_range("no record");
        return recordAt(index, position);
    }
};

// The exclusive step takes what was looked up before it and asks no disk: a
// file gone since its look-up keeps the size the look-up saw.
TEST(ApplyUsnChanges, FilesTakeTheAttributesLookedUpBeforeTheLock) {
    Volume volume;
    volume.tree.writeFile("new.txt", "12345");
    const std::vector<UsnChange> batch{{10, root, u"new.txt", false, created}};
    std::vector<FileLookup> lookups = lookupsForBatch(volume.index, batch);
    ASSERT_EQ(lookups.size(), 1u);
    EXPECT_EQ(lookups[0].path, volume.tree.enginePath("new.txt"));
    readLookups(lookups);
    volume.tree.remove("new.txt");

    std::vector<FileLookup> missed;
    applyUsnChanges(volume.index, batch, true, lookups, missed);
    EXPECT_TRUE(missed.empty());
    EXPECT_EQ(volume.record(10).size, 5u);
    EXPECT_GT(volume.record(10).modifiedUnix, 0);
}

// A file whose folder the batch itself creates has no path before the batch
// is applied; it is stored with unknown attributes and looked up afterwards.
TEST(ApplyUsnChanges, FilesPlacedByTheBatchAreLookedUpAfterIt) {
    Volume volume;
    volume.tree.makeFolder("fresh");
    volume.tree.writeFile("fresh/inner.txt", "123");
    const std::vector<UsnChange> batch{{11, root, u"fresh", true, created},
                                       {12, 11, u"inner.txt", false, created},
                                       {12, 11, u"inner.txt", false, 0x00000002}};
    std::vector<FileLookup> lookups = lookupsForBatch(volume.index, batch);
    // Only the folder, whose own folder is known before the batch.
    ASSERT_EQ(lookups.size(), 1u);
    EXPECT_EQ(lookups[0].path, volume.tree.enginePath("fresh"));
    readLookups(lookups);
    std::vector<FileLookup> missed;
    applyUsnChanges(volume.index, batch, true, lookups, missed);
    ASSERT_EQ(missed.size(), 1u);
    EXPECT_EQ(missed[0].path, volume.tree.enginePath("fresh/inner.txt"));
    EXPECT_EQ(volume.record(12).size, 0u);
    EXPECT_GT(volume.record(11).createdUnix, 0) << "the folder takes its own times";

    readLookups(missed);
    fillLookedUp(volume.index, missed);
    EXPECT_EQ(volume.record(12).size, 3u);
    EXPECT_GT(volume.record(12).createdUnix, 0);
    EXPECT_EQ(volume.record(12).path, volume.tree.enginePath("fresh/inner.txt"));
}

// NTFS compares names ignoring case, so `docs` -> `Docs` is a real rename:
// every path below must take the new spelling, not only the folder's own row.
TEST(ApplyUsnChanges, ACaseOnlyFolderRenameRespellsEveryPathBelow) {
    Volume volume;
    constexpr uint32_t renamedNewName = 0x00002000;
    applyUsnChanges(volume.index,
                    {{20, root, u"docs", true, created},
                     {21, 20, u"sub", true, created},
                     {22, 20, u"report.txt", false, created},
                     {23, 21, u"deep.txt", false, created}},
                    true);
    applyUsnChanges(volume.index, {{20, root, u"Docs", true, renamedNewName}}, true);
    const std::u16string top = volume.index.rootPath + u"Docs";
    EXPECT_EQ(volume.record(20).path, top);
    EXPECT_EQ(volume.record(21).path, top + u"\\sub");
    EXPECT_EQ(volume.record(22).path, top + u"\\report.txt");
    EXPECT_EQ(volume.record(23).path, top + u"\\sub\\deep.txt");
}

}  // namespace
