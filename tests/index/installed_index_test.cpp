/*
 * Exercises the store of installed records: filling it, changing it by upsert, rename and removal,
 * and copying it out for the cache. The store holds a record in parts, with folders as a tree and
 * names, sizes and references in columns, while positions leads from a file reference to its place
 * in the columns. A removal or rename has to keep these parts in step, so several tests compare
 * the whole path list and then ask positionOf for a survivor. Helpers build a store from a few
 * records and read its paths back.
 */
#include "engine/index/installed_index.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "base/file_categories.h"
#include "base/utf_text.h"
#include "engine/core/engine_state.h"
#include "engine/core/index_install.h"
#include "engine/index/cached_index.h"
#include "tests/support/temp_tree.h"
#include "tests/support/upsert_from_disk.h"

namespace {

FileRecord record(uint64_t reference, std::u16string path, bool isDirectory = false) {
    FileRecord r;
    r.fileReference = reference;
    r.path = std::move(path);
    r.isDirectory = isDirectory;
    return r;
}

// Positions follow the order of the list, so a test can name a record by where it stands in the
// call.
InstalledIndex withRecords(std::vector<FileRecord> records) {
    InstalledIndex index;
    installRecords(index, std::move(records));
    return index;
}

// The order is that of the positions, so comparing the whole list also checks where each entry
// sits.
std::vector<std::u16string> paths(const InstalledIndex& index) {
    std::vector<std::u16string> out;
    for (const auto& r : installedRecords(index)) out.push_back(r.path);
    return out;
}

TEST(InstalledIndex, InstallReplacesEverythingAndAdvancesRevision) {
    // The revision is shared by the whole process and other tests advance it too, so only the
    // difference counts.
    const uint64_t before = engineState().indexRevision.load();
    FileIndex built;
    built.records = {record(1, u"C:\\a", true), record(2, u"C:\\a\\b.txt")};
    built.directories[1] = {5, u"a", true};
    built.directories[2] = {1, u"b.txt", false};
    built.rootReference = 5;
    built.rootPath = u"C:\\";
    InstalledIndex index;
    installIndex(index, std::move(built));
    EXPECT_EQ(engineState().indexRevision.load(), before + 1);
    EXPECT_EQ(installedRecords(index).size(), 2u);
    EXPECT_EQ(index.directories.size(), 1u);  // files pruned from the folder map
    EXPECT_EQ(positionOf(index, 2), 1u);
    EXPECT_EQ(index.rootReference, 5u);

    // Installing bare records drops what came with the earlier index, folder map and root path
    // included, and counts as one more revision.
    installRecords(index, {});
    EXPECT_EQ(engineState().indexRevision.load(), before + 2);
    EXPECT_TRUE(installedRecords(index).empty());
    EXPECT_TRUE(index.directories.empty());
    EXPECT_TRUE(index.positions.empty());
    EXPECT_TRUE(index.rootPath.empty());
}

// The store keeps folders and names apart; every path must join back to
// exactly what was installed, however odd its separators.
TEST(InstalledIndex, EveryPathComesBackExactly) {
    // Among them are a doubled separator, a trailing one, a path with none, the empty path, and
    // two folders that differ only in case and must not be merged.
    const std::vector<std::u16string> odd{u"C:\\a.txt",      u"C:\\",          u"C:",
                                          u"\\\\server\\share\\x", u"C:\\a\\\\b",   u"C:\\dir\\",
                                          u"no separator",     u"\\",            u"",
                                          u"C:\\A\\x",      u"C:\\a\\x",      u"D:\\odd/slash\\y"};
    std::vector<FileRecord> records;
    for (size_t i = 0; i < odd.size(); ++i) records.push_back(record(i + 1, odd[i]));
    InstalledIndex index = withRecords(records);
    EXPECT_EQ(paths(index), odd);
    upsertRecord(index, 100, 0, u"C:\\a\\\\b\\new", false, nullptr);
    EXPECT_EQ(paths(index).back(), u"C:\\a\\\\b\\new");
}

// Renames leave the old folders' nodes behind; the tree is rebuilt from the
// folders in use before it grows without bound, and every path stays.
TEST(InstalledIndex, RenamesDoNotGrowTheFolderTreeWithoutBound) {
    std::vector<FileRecord> records;
    // i serves as three base-26 digits, so each path is different: 27 gives folders fb and xb with
    // a.txt, and 4999 gives fh and xk with h.txt. The first two digits make 676 leaf folders.
    for (uint64_t i = 0; i < 5000; ++i) {
        records.push_back(record(i + 1, u"C:\\d\\f" + std::u16string(1, u'a' + i % 26) + u"\\x" +
                                            std::u16string(1, u'a' + i / 26 % 26) + u"\\" +
                                            std::u16string(1, u'a' + i / 676) + u".txt"));
    }
    InstalledIndex index = withRecords(records);
    const size_t folders = index.folders.parent.size();
    // The chain ends where it began, so after five renames the paths must equal the original ones.
    const std::u16string names[] = {u"C:\\d", u"C:\\e", u"C:\\g", u"C:\\h", u"C:\\i", u"C:\\d"};
    for (size_t step = 1; step < std::size(names); ++step) renamePathPrefix(index, names[step - 1], names[step], 0, 0);
    EXPECT_EQ(paths(index), [&] {
        std::vector<std::u16string> all;
        for (const FileRecord& r : records) all.push_back(r.path);
        return all;
    }());
    EXPECT_LE(index.folders.parent.size(), 2 * folders);
}

// Hard links: one entry per name, all with the file's reference, each
// found, and each removed on its own.
TEST(InstalledIndex, EveryNameOfAReferenceIsAnEntry) {
    InstalledIndex index =
        withRecords({record(7, u"C:\\x"), record(3, u"C:\\other"), record(7, u"C:\\y"), record(7, u"C:\\z")});
    // The test does not depend on the order positionsOf returns, so it sorts before comparing.
    std::vector<uint32_t> names = positionsOf(index, 7);
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<uint32_t>{0, 2, 3}));
    removeAt(index, 0);  // z moves into the gap
    names = positionsOf(index, 7);
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<uint32_t>{0, 2}));
    EXPECT_EQ(pathAt(index, 0), u"C:\\z");
    EXPECT_EQ(positionOf(index, 3), 1u);
    removeRecord(index, 7);  // the file itself: every name
    EXPECT_EQ(paths(index), (std::vector<std::u16string>{u"C:\\other"}));
    EXPECT_EQ(index.positions.size(), 1u);
}

// Filling the gap with the last record avoids shifting the others, at the price of order: a, b, c
// becomes c, b. The moved record's position must be rewritten, so c is looked up by reference
// afterwards.
TEST(InstalledIndex, RemoveRecordSwapsWithLast) {
    InstalledIndex index = withRecords({record(1, u"C:\\a"), record(2, u"C:\\b"), record(3, u"C:\\c")});
    removeRecord(index, 1);
    EXPECT_EQ(paths(index), (std::vector<std::u16string>{u"C:\\c", u"C:\\b"}));
    EXPECT_EQ(positionOf(index, 3), 0u);
    EXPECT_EQ((positionOf(index, 1) != ReferenceTable::none ? 1u : 0u), 0u);

    removeRecord(index, 2);  // the last record: only shrinks
    EXPECT_EQ(paths(index), (std::vector<std::u16string>{u"C:\\c"}));
    removeRecord(index, 42);  // unknown: nothing changes
    EXPECT_EQ(paths(index), (std::vector<std::u16string>{u"C:\\c"}));
    EXPECT_EQ(index.positions.size(), 1u);
}

TEST(InstalledIndex, RemoveRecordsUnderKeepsSiblingsWithLongerNames) {
    InstalledIndex index = withRecords({record(1, u"C:\\data", true), record(2, u"C:\\DATA\\x.txt"),
                                        record(3, u"C:\\data2"), record(4, u"C:\\data2\\y.txt"),
                                        record(5, u"C:\\other")});
    // The prefix matches without regard to case and must end at a separator or at the end of the
    // path, so data2 stays. The survivors also keep their order, unlike in a single removal.
    removeRecordsUnder(index, u"c:\\Data");
    EXPECT_EQ(paths(index), (std::vector<std::u16string>{u"C:\\data2", u"C:\\data2\\y.txt", u"C:\\other"}));
    EXPECT_EQ(positionOf(index, 5), 2u);
    // An empty prefix removes nothing; read as a prefix of every path it would clear the store.
    removeRecordsUnder(index, u"");
    EXPECT_EQ(installedRecords(index).size(), 3u);
}

TEST(InstalledIndex, RemoveRecordsAtOrBelowTakesTheExactSubtreeAndItsFolders) {
    InstalledIndex index = withRecords({record(1, u"T:\\Docs", true), record(2, u"T:\\Docs\\a.txt"),
                                        record(3, u"T:\\docs", true), record(4, u"T:\\docs\\a.txt"),
                                        record(5, u"T:\\Docs2\\b.txt"), record(6, u"T:\\Docs\\sub", true)});
    index.directories[1] = DirectoryEntry{0, u"Docs", true};
    index.directories[6] = DirectoryEntry{1, u"sub", true};
    index.directories[3] = DirectoryEntry{0, u"docs", true};
    // Case counts here: the folder, a.txt and sub under Docs go, which makes 3, while docs and
    // Docs2 stay.
    EXPECT_EQ(removeRecordsAtOrBelow(index, u"T:\\Docs"), 3u);
    EXPECT_EQ(paths(index), (std::vector<std::u16string>{u"T:\\docs", u"T:\\docs\\a.txt", u"T:\\Docs2\\b.txt"}));
    EXPECT_EQ(index.directories.size(), 1u);
    EXPECT_EQ(installedRecords(index)[positionOf(index, 5)].path, u"T:\\Docs2\\b.txt");
    EXPECT_EQ(removeRecordsAtOrBelow(index, u""), 0u);
    // The result counts entries removed, so a path that is not in the store adds nothing.
    EXPECT_EQ(removeRecordsAtPaths(index, {u"T:\\docs\\a.txt", u"T:\\gone"}), 1u);
    EXPECT_EQ(paths(index), (std::vector<std::u16string>{u"T:\\docs", u"T:\\Docs2\\b.txt"}));
}

TEST(InstalledIndex, RenamePathPrefixRewritesTheSubtree) {
    InstalledIndex index = withRecords({record(1, u"C:\\old", true), record(2, u"C:\\old\\a.txt"),
                                        record(3, u"C:\\older\\b.txt")});
    // A size set by hand on a.txt shows below that the rename leaves it with its record.
    index.size[1] = 99;
    renamePathPrefix(index, u"C:\\old", u"C:\\new", 1, 77);
    EXPECT_EQ(paths(index), (std::vector<std::u16string>{u"C:\\new", u"C:\\new\\a.txt", u"C:\\older\\b.txt"}));
    // Only the renamed folder gets the new parent 77; a.txt still lies in the same folder, so its
    // parent reference is left as it was.
    EXPECT_EQ(installedRecords(index)[0].parentReference, 77u);
    EXPECT_EQ(installedRecords(index)[1].parentReference, 0u);
    EXPECT_EQ(installedRecords(index)[1].size, 99u);

    // A change of letter case alone renames the subtree as well.
    renamePathPrefix(index, u"C:\\new", u"C:\\NEW", 1, 5);
    EXPECT_EQ(paths(index), (std::vector<std::u16string>{u"C:\\NEW", u"C:\\NEW\\a.txt", u"C:\\older\\b.txt"}));
    EXPECT_EQ(installedRecords(index)[0].parentReference, 5u);
    // The very same path changes nothing.
    renamePathPrefix(index, u"C:\\NEW", u"C:\\NEW", 1, 6);
    EXPECT_EQ(installedRecords(index)[0].parentReference, 5u);
}

// A folder renamed or moved is one node changed: no node is added, and the
// paths below (case-only renames too) read the new place. A move the tree
// cannot make in place (a node of that name there already) still lands.
TEST(InstalledIndex, AFolderRenameOrMoveChangesOneNode) {
    InstalledIndex index = withRecords({record(1, u"C:\\docs", true), record(2, u"C:\\docs\\sub\\a.txt"),
                                        record(3, u"C:\\other\\b.txt"), record(4, u"C:\\Old\\gone.txt")});
    // Taken before the renames, so that the later equality proves neither of them added a node.
    const size_t nodes = index.folders.parent.size();
    renamePathPrefix(index, u"C:\\docs", u"C:\\Docs", 1, 5);
    renamePathPrefix(index, u"C:\\Docs", u"C:\\other\\Docs", 1, 6);
    EXPECT_EQ(index.folders.parent.size(), nodes);
    EXPECT_EQ(paths(index), (std::vector<std::u16string>{u"C:\\other\\Docs", u"C:\\other\\Docs\\sub\\a.txt",
                                                          u"C:\\other\\b.txt", u"C:\\Old\\gone.txt"}));
    EXPECT_EQ(installedRecords(index)[0].parentReference, 6u);
    // A stored length has to follow the move even for folders below the moved one:
    // C:\other\Docs\sub has 17 units, plus 1 for the separator and 5 for a.txt makes 23.
    EXPECT_EQ(pathAt(index, 1).size(), index.folders.pathLength[index.folder[1]] + 1 + nameAt(index, 1).size());
    EXPECT_EQ(folderLeadingUnits(index.folders)[index.folder[1]], u'C');  // its new parent came after it

    // "C:\Old" keeps its node for gone.txt: the move re-points the entries instead.
    renamePathPrefix(index, u"C:\\other\\Docs", u"C:\\Old", 1, 5);
    EXPECT_EQ(paths(index), (std::vector<std::u16string>{u"C:\\Old", u"C:\\Old\\sub\\a.txt", u"C:\\other\\b.txt",
                                                          u"C:\\Old\\gone.txt"}));
}

TEST(InstalledIndex, PositionAtPathFindsTheExactSpellingFirst) {
    InstalledIndex index = withRecords({record(1, u"T:\\docs\\A.txt"), record(2, u"T:\\Docs\\a.txt"),
                                        record(3, u"T:\\Docs\\A.txt"), record(4, u"top")});
    // Record 0 differs only in case and comes first, so a search that ignored case would give 0
    // instead of 2.
    EXPECT_EQ(positionAtPath(index, u"T:\\Docs\\A.txt"), 2u);
    EXPECT_EQ(positionAtPath(index, u"T:\\DOCS\\a.TXT"), ReferenceTable::none);
    // With the flag set all three files match, and the result is the lowest position.
    EXPECT_EQ(positionAtPath(index, u"T:\\DOCS\\a.TXT", true), 0u);
    EXPECT_EQ(positionAtPath(index, u"TOP", true), 3u);
    EXPECT_EQ(positionAtPath(index, u"T:\\none\\A.txt", true), ReferenceTable::none);
}

// An installed store keeps room to grow: the first live change after an
// install must not copy every column while it holds the lock.
TEST(InstalledIndex, TheFirstChangeAfterAnInstallCopiesNoColumn) {
    std::vector<FileRecord> records;
    for (uint64_t i = 1; i <= 5000; ++i) records.push_back(record(i, u"C:\\d\\f" + utf8ToWide(std::to_string(i))));
    InstalledIndex index = withRecords(std::move(records));
    // A vector that grows past its capacity moves to new memory, so an unchanged data() shows that
    // the insert fitted into the spare room.
    const uint64_t* references = index.fileReference.data();
    const char16_t* names = index.names.data();
    const uint32_t* owners = index.ownerStart.data();
    upsertRecord(index, 9999, 0, u"C:\\d\\new.txt", false, nullptr);
    EXPECT_EQ(index.fileReference.data(), references);
    EXPECT_EQ(index.names.data(), names);
    EXPECT_EQ(index.ownerStart.data(), owners);
}

TEST(InstalledIndex, ForgetSubtreeRemovesDescendantFolders) {
    InstalledIndex index;
    // Parents form the chain 1, 2, 3, with 5 not in the map itself. Forgetting 1 takes all three;
    // 4 hangs on 5 and stays, and so do 7 and 8, each the other's parent, since neither leads up
    // to 1.
    index.directories[1] = {5, u"a", true};
    index.directories[2] = {1, u"b", true};
    index.directories[3] = {2, u"c", true};
    index.directories[4] = {5, u"sibling", true};
    index.directories[7] = {8, u"loop", true};  // a corrupt cycle of parents stays, and ends
    index.directories[8] = {7, u"pool", true};
    forgetSubtree(index, 1);
    EXPECT_EQ(index.directories.size(), 3u);
    EXPECT_EQ(index.directories.count(4), 1u);
    index.directories.erase(7);
    index.directories.erase(8);
    // Nothing in the map has reference or parent 0, so the call removes nothing.
    forgetSubtree(index, 0);
    EXPECT_EQ(index.directories.size(), 1u);
}

TEST(InstalledIndex, UpsertReadsAttributesOrStoresZeros) {
    TempTree tree;
    tree.writeFile("Report.PDF", "12345");
    InstalledIndex index;
    upsertRecord(index, 9, 1, tree.enginePath("Report.PDF"), false);
    ASSERT_EQ(installedRecords(index).size(), 1u);
    EXPECT_EQ(installedRecords(index)[0].extension, u"pdf");
    EXPECT_EQ(installedRecords(index)[0].category, categoryOther);
    EXPECT_EQ(installedRecords(index)[0].size, 5u);
    EXPECT_GT(installedRecords(index)[0].modifiedUnix, 1600000000);
    EXPECT_EQ(installedRecords(index)[0].changedUnix, installedRecords(index)[0].modifiedUnix);

    // Same reference: replaced in place; a vanished path keeps its record with zeros.
    upsertRecord(index, 9, 1, tree.enginePath("gone.mp4"), false);
    ASSERT_EQ(installedRecords(index).size(), 1u);
    // The category still comes from the name, which needs no file on disk.
    EXPECT_EQ(installedRecords(index)[0].category, categoryVideo);
    EXPECT_EQ(installedRecords(index)[0].size, 0u);
    EXPECT_EQ(installedRecords(index)[0].createdUnix, 0);
    EXPECT_EQ(installedRecords(index)[0].modifiedUnix, 0);

    // A folder has no extension even with a dot in its name, and its category comes from the
    // folder flag.
    upsertRecord(index, 10, 1, tree.enginePath("backup.old"), true);
    ASSERT_EQ(installedRecords(index).size(), 2u);
    EXPECT_EQ(installedRecords(index)[1].extension, u"");
    EXPECT_EQ(installedRecords(index)[1].category, categoryFolder);
    EXPECT_EQ(positionOf(index, 10), 1u);
}

TEST(InstalledIndex, SnapshotCopiesRecordsAndAddsTheRequest) {
    InstalledIndex index = withRecords({record(1, u"C:\\a")});
    index.rootPath = u"C:\\";
    // The values 11, 22 and C come from the call, the root path and records from the store, which
    // keeps its record afterwards.
    FileIndex snapshot = fileIndexOf(snapshotForCache(index, 11, 22, true, true, false, u"C"));
    EXPECT_EQ(snapshot.records.size(), 1u);
    EXPECT_EQ(installedRecords(index).size(), 1u);
    EXPECT_EQ(snapshot.journalId, 11u);
    EXPECT_EQ(snapshot.nextUsn, 22);
    EXPECT_TRUE(snapshot.liveCapable);
    EXPECT_EQ(snapshot.driveLetter, u"C");
    EXPECT_EQ(snapshot.rootPath, u"C:\\");
}

}  // namespace
