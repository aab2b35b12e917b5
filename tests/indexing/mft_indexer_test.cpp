/*
 * Runs the MFT indexer over a simulated NTFS volume and checks the records, folder map and journal
 * position it returns. Most tests add entries to a small shared tree, build once, and look records
 * up by path or by file reference. Some add raw or contradictory entries, to pin down which are
 * skipped, replaced or left to the live updates. Others make a volume operation fail or move a
 * generation counter, to tell an error from a cancellation. The volume must be arranged before the
 * build, which reads it as it then stands.
 */
#include "engine/indexing/mft_indexer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <map>

#include "base/file_categories.h"
#include "base/utf_text.h"
#include "engine/core/engine_state.h"
#include "engine/core/errors.h"
#include "tests/support/ntfs_image.h"
#include "tests/support/simulated_volume.h"

namespace {

using Operation = SimulatedVolume::Operation;

// Everything one build returns. A cancelled build has ok false and an empty error, so both flags
// are needed to tell it from a failure.
struct Built {
    bool ok = false;
    bool cancelled = false;
    std::string error;
    FileIndex index;
};

// Generation 0 stands for a build that no counter cancels: most tests use it, whatever value the
// shared engine state has reached by then.
Built build(const SimulatedVolume& volume, bool includeDirectories = true, uint64_t generation = 0) {
    Built built;
    built.index.records.resize(3);  // leftovers must not survive
    built.ok = indexVolumeMft(volume.letter(), built.index, includeDirectories, indexingTicket(generation),
                              built.cancelled, built.error);
    return built;
}

// The pointers lead into the index's own records, so the index must outlive the map and stay
// unchanged. Records with the same path fall into one entry, which lets a comparison of sizes
// reveal duplicates.
std::map<std::u16string, const FileRecord*> byPath(const FileIndex& index) {
    std::map<std::u16string, const FileRecord*> paths;
    for (const FileRecord& record : index.records) paths[record.path] = &record;
    return paths;
}

class MftIndexer : public ::testing::Test {
protected:
    // Must stay the first member, because the entries below are created through it while the
    // fixture is being built.
    SimulatedVolume volume;
    uint64_t docs = volume.createFolder(volume.home(), "Docs");
    // A dot in a folder name, to show that folders get an extension as well.
    uint64_t sub = volume.createFolder(docs, "sub.old");
    uint64_t report = volume.createFile(docs, "Report.PDF", "pdf");
    uint64_t deep = volume.createFile(sub, "deep.mp3");
    uint64_t topFile = volume.addEntry(volume.root(), u"top.txt", false);
};

TEST_F(MftIndexer, BuildsRecordsAndPathsOfANestedTree) {
    const Built built = build(volume);
    ASSERT_TRUE(built.ok) << built.error;
    EXPECT_TRUE(built.error.empty());
    const FileIndex& index = built.index;
    EXPECT_EQ(index.rootReference, volume.root());
    EXPECT_EQ(index.rootPath, (std::u16string{volume.letter(), u':', u'\\'}));
    auto paths = byPath(index);

    // The ASSERT has to come first: for a missing path, operator[] would insert a null pointer and
    // the next line would dereference it.
    ASSERT_TRUE(paths.count(volume.homePath("Docs\\Report.PDF")));
    const FileRecord& pdf = *paths[volume.homePath("Docs\\Report.PDF")];
    EXPECT_EQ(pdf.fileReference, report);
    EXPECT_EQ(pdf.parentReference, docs);
    EXPECT_EQ(pdf.extension, u"pdf");
    EXPECT_FALSE(pdf.isDirectory);
    EXPECT_EQ(pdf.category, categoryOther);
    EXPECT_EQ(pdf.size, 0u);  // no attribute reads while indexing

    ASSERT_TRUE(paths.count(volume.homePath("Docs\\sub.old\\deep.mp3")));
    EXPECT_EQ(paths[volume.homePath("Docs\\sub.old\\deep.mp3")]->category, categoryAudio);
    ASSERT_TRUE(paths.count(volume.homePath("Docs\\sub.old")));
    const FileRecord& folder = *paths[volume.homePath("Docs\\sub.old")];
    EXPECT_TRUE(folder.isDirectory);
    EXPECT_EQ(folder.extension, u"old");  // bulk indexers fill it for folders too
    EXPECT_EQ(folder.category, categoryFolder);

    // A child of the root: the root path and the name, no doubled backslash.
    ASSERT_TRUE(paths.count(std::u16string{volume.letter(), u':', u'\\'} + u"top.txt"));
    EXPECT_EQ(paths.size(), index.records.size());  // every path once; the root has no record

    EXPECT_TRUE(index.directories.count(docs));
    EXPECT_TRUE(index.directories.count(volume.root()));
    EXPECT_FALSE(index.directories.count(report));  // only folders remain
    EXPECT_EQ(index.directories.at(sub).name, u"sub.old");

    EXPECT_TRUE(index.liveCapable);
    EXPECT_EQ(index.journalId, volume.journalId());
    // The journal was already active, so its id and position are taken as they are and none is
    // created.
    EXPECT_EQ(index.nextUsn, volume.nextUsn());
    EXPECT_EQ(volume.calls(Operation::createJournal), 0);
}

TEST_F(MftIndexer, FilesOnlyKeepsFoldersInTheDirectoryMap) {
    const Built built = build(volume, false);
    ASSERT_TRUE(built.ok);
    for (const FileRecord& record : built.index.records) EXPECT_FALSE(record.isDirectory) << wideToUtf8(record.path);
    EXPECT_TRUE(byPath(built.index).count(volume.homePath("Docs\\sub.old\\deep.mp3")));
    // The folder has no record here, yet it stays in the map that paths are built from.
    EXPECT_TRUE(built.index.directories.count(sub));
}

TEST_F(MftIndexer, AnInactiveJournalIsCreatedAndCaptured) {
    const uint64_t oldId = volume.journalId();
    volume.deactivateJournal();
    const Built built = build(volume);
    ASSERT_TRUE(built.ok) << built.error;
    EXPECT_EQ(volume.calls(Operation::createJournal), 1);
    EXPECT_TRUE(built.index.liveCapable);
    // A new journal gets a new id, so a position noted under the old one cannot be mistaken for a
    // position in this one.
    EXPECT_NE(built.index.journalId, oldId);
    EXPECT_EQ(built.index.journalId, volume.journalId());
}

TEST_F(MftIndexer, AJournalThatCannotBeCreatedStillIndexes) {
    volume.deactivateJournal();
    volume.fail(Operation::createJournal, 5);
    const Built built = build(volume);
    ASSERT_TRUE(built.ok) << built.error;
    // Losing the journal costs only the live updates: the build still succeeds, with the id and
    // position left at zero.
    EXPECT_FALSE(built.index.liveCapable);
    EXPECT_EQ(built.index.journalId, 0u);
    EXPECT_EQ(built.index.nextUsn, 0);
    EXPECT_TRUE(byPath(built.index).count(volume.homePath("Docs\\Report.PDF")));
}

TEST_F(MftIndexer, EntriesThatDoNotReachTheRootGetNoRecord) {
    // The parent reference belongs to no entry, so the chain breaks at its first step.
    const uint64_t orphan = volume.addEntry(volume.unusedReference(), u"orphan.txt", false);
    const uint64_t loopA = volume.addEntry(volume.root(), u"loopA", true);
    const uint64_t loopB = volume.addEntry(loopA, u"loopB", true);
    // The loop takes two steps: loopB needs loopA to exist as its parent, and only then can loopA
    // be hung below loopB.
    volume.setParent(loopA, loopB);
    const uint64_t inLoop = volume.addEntry(loopB, u"inside.txt", false);
    const uint64_t selfParent = volume.addEntry(volume.root(), u"self", true);
    volume.setParent(selfParent, selfParent);

    const Built built = build(volume);
    ASSERT_TRUE(built.ok) << built.error;
    for (const FileRecord& record : built.index.records) {
        // Compared by reference, since a broken entry has no right path to look for.
        for (uint64_t broken : {orphan, loopA, loopB, inLoop, selfParent}) {
            EXPECT_NE(record.fileReference, broken) << wideToUtf8(record.path);
        }
    }
    EXPECT_TRUE(byPath(built.index).count(volume.homePath("Docs\\Report.PDF")));
}

// A lone surrogate has no UTF-8 form: the JSON would show U+FFFD and the row
// would stand for a file of that name instead. A backslash (NTFS's POSIX
// namespace holds one) or a NUL would likewise make one path two items.
TEST_F(MftIndexer, NamesAPathCannotCarryStayOutWithTheirSubtrees) {
    const uint64_t slashed = volume.addEntry(volume.root(), u"back\\slash", true);
    const uint64_t slashedChild = volume.addEntry(slashed, u"inner.txt", false);
    // The length is given because the literal holds a NUL: without it the string would end after
    // three units instead of eight.
    const uint64_t nul = volume.addEntry(volume.root(), std::u16string(u"nul\0.txt", 8), false);
    // The literal is split because the d of dir is a hex digit and would otherwise be read as part
    // of the escape.
    const uint64_t badFolder = volume.addEntry(volume.root(), u"bad\xD800" u"dir", true);
    const uint64_t below = volume.addEntry(badFolder, u"inner.txt", false);
    // Both names here are valid; the entry is left out only because of the folder two levels up.
    const uint64_t deeper = volume.addEntry(volume.addEntry(badFolder, u"sub", true), u"deep.txt", false);
    const uint64_t lowHalf = volume.addEntry(volume.root(), u"lone\xDC00.txt", false);
    const uint64_t highLast = volume.addEntry(volume.root(), u"end\xD83D", false);
    // The counterparts that must stay: U+FFFD is a proper character when the name really holds it,
    // and a high surrogate followed by a low one is a valid pair.
    const uint64_t replacement = volume.addEntry(volume.root(), u"lone\uFFFD.txt", false);
    const uint64_t pair = volume.addEntry(volume.root(), u"smile\xD83D\xDE00.txt", false);

    const Built built = build(volume);
    ASSERT_TRUE(built.ok) << built.error;
    std::map<uint64_t, std::u16string> paths;
    for (const FileRecord& record : built.index.records) paths[record.fileReference] = record.path;
    for (uint64_t left : {badFolder, below, deeper, lowHalf, highLast, slashed, slashedChild, nul}) {
        EXPECT_FALSE(paths.count(left)) << left;
    }
    EXPECT_FALSE(built.index.directories.count(badFolder));
    EXPECT_EQ(paths[replacement], volume.path(replacement));
    EXPECT_EQ(paths[pair], volume.path(pair));
}

TEST_F(MftIndexer, AMalformedRecordIsSkippedAndTheNextOneRead) {
    std::vector<unsigned char> badVersion = encodeUsnRecord(volume.unusedReference(), volume.root(), 0, 0, 0, u"v3");
    // Byte 4 is the low byte of the USN record's major version, so the record claims version 3
    // while its layout is that of version 2.
    badVersion[4] = 3;
    volume.addRawEntry(badVersion);
    std::vector<unsigned char> longName = encodeUsnRecord(volume.unusedReference(), volume.root(), 0, 0, 0, u"nm");
    // Byte 56 is the low byte of the name length. It now claims 240 bytes for a name that takes 4,
    // which reaches past the end of the record.
    longName[56] = 0xF0;
    volume.addRawEntry(longName);
    // Comes after both bad records, so it is found only if the indexer steps over them and goes
    // on.
    volume.addEntry(volume.root(), u"after.txt", false);

    const Built built = build(volume);
    ASSERT_TRUE(built.ok) << built.error;
    auto paths = byPath(built.index);
    const std::u16string root{volume.letter(), u':', u'\\'};
    EXPECT_TRUE(paths.count(root + u"after.txt"));
    EXPECT_FALSE(paths.count(root + u"v3"));
    EXPECT_FALSE(paths.count(root + u"nm"));
}

TEST_F(MftIndexer, ARepeatedReferenceKeepsItsLastRecord) {
    // Out of MFT order, after the entry's own record: this one wins.
    volume.addRawEntry(encodeUsnRecord(report, docs, 0, 0, 0x20, u"Final.txt"));
    const Built built = build(volume);
    ASSERT_TRUE(built.ok) << built.error;
    auto paths = byPath(built.index);
    EXPECT_FALSE(paths.count(volume.homePath("Docs\\Report.PDF")));
    ASSERT_TRUE(paths.count(volume.homePath("Docs\\Final.txt")));
    EXPECT_EQ(paths[volume.homePath("Docs\\Final.txt")]->fileReference, report);
}

// Entries last changed after the journal position are the live updates' to
// add; a folder among them still gives the entries below it their paths,
// since nothing in the journal will bring those back.
TEST_F(MftIndexer, EntriesChangedAfterTheJournalPositionPlaceButDoNotGetRecords) {
    // Past the position the build will capture, so both records below count as changed after it.
    const int64_t later = volume.nextUsn() + 4096;
    // Reuses the reference of Docs. The entries below it name their parent by reference, so their
    // paths now run through Renamed although their own records are unchanged.
    volume.addRawEntry(encodeUsnRecord(docs, volume.home(), later, 0, 0x10, u"Renamed"));
    volume.addRawEntry(encodeUsnRecord(report, docs, later, 0, 0x20, u"Changed.pdf"));
    const Built built = build(volume);
    ASSERT_TRUE(built.ok) << built.error;
    auto paths = byPath(built.index);
    EXPECT_FALSE(paths.count(volume.homePath("Renamed")));
    EXPECT_FALSE(paths.count(volume.homePath("Renamed\\Changed.pdf")));
    ASSERT_TRUE(paths.count(volume.homePath("Renamed\\sub.old\\deep.mp3")));
    EXPECT_EQ(paths[volume.homePath("Renamed\\sub.old\\deep.mp3")]->fileReference, deep);
    EXPECT_TRUE(paths.count(volume.homePath("Renamed\\sub.old")));
    // The map takes the new name even though the folder gets no record.
    EXPECT_EQ(built.index.directories.at(docs).name, u"Renamed");
}

TEST_F(MftIndexer, EachFailureHasItsMessage) {
    struct Case {
        Operation operation;
        uint32_t code;
        std::string expected;
    };
    // The two root cases expect a fixed text without a code; the others expect the code and the
    // system's text to be added.
    const std::vector<Case> cases = {
        {Operation::open, 5,
         platformFailureMessage(
             "Unable to open volume. Run as administrator and ensure the target drive is NTFS.", 5)},
        {Operation::rootOpen, 5, "Failed to open drive root handle."},
        {Operation::rootInfo, 1, "Failed to read root file reference number."},
        {Operation::queryJournal, 50, platformFailureMessage("Failed to query USN journal.", 50)},
        {Operation::enumerate, 1117,
         platformFailureMessage("MFT enumeration failed during DeviceIoControl call.", 1117)},
    };
    for (const Case& test : cases) {
        // Failures stay set until cleared: an open that still failed would end the next build
        // before it reached the operation under test.
        volume.clearFailures();
        volume.fail(test.operation, test.code);
        const Built built = build(volume);
        EXPECT_FALSE(built.ok);
        EXPECT_FALSE(built.cancelled);
        EXPECT_EQ(built.error, test.expected);
        // The helper put three leftover records in the index, so this also shows that a failed
        // build empties it.
        EXPECT_TRUE(built.index.records.empty());
    }
    // 50 is 0x32, padded to eight digits.
    EXPECT_NE(platformFailureMessage("x", 50).find("0x00000032"), std::string::npos);
}

TEST_F(MftIndexer, AMovedGenerationCancelsWithoutError) {
    EngineState& state = engineState();
    // fetch_add returns the old value: from 7 the counter moves to 8, current is 8 and the stale
    // build runs as 7. From 0, current would be 1 and the stale value 0, which does not cancel, so
    // 2 is used instead.
    const uint64_t current = state.indexGeneration.fetch_add(1) + 1;
    const Built stale = build(volume, true, current - 1 == 0 ? current + 1 : current - 1);
    EXPECT_FALSE(stale.ok);
    EXPECT_TRUE(stale.cancelled);
    EXPECT_TRUE(stale.error.empty());
    EXPECT_TRUE(stale.index.records.empty());

    const Built currentJob = build(volume, true, current);
    EXPECT_TRUE(currentJob.ok);
    EXPECT_FALSE(currentJob.cancelled);
}

// Only the ticket the caller hands in can cancel a build: the engine's own
// generation has no say in it.
TEST_F(MftIndexer, OnlyTheCallersTicketCancels) {
    std::atomic<uint64_t> counter{5};
    // The ticket started at 4 while its counter stands at 5, so the work is out of date before it
    // begins.
    WorkTicket ticket{&counter, 4};
    FileIndex index;
    bool cancelled = false;
    std::string error;
    EXPECT_FALSE(indexVolumeMft(volume.letter(), index, true, ticket, cancelled, error));
    EXPECT_TRUE(cancelled);
    EXPECT_TRUE(error.empty());

    // Moves the engine's counter just before the build that must succeed; an indexer that looked
    // at it could cancel here.
    engineState().indexGeneration.fetch_add(1);
    // Now equal to the ticket's own counter, which makes the work current again.
    ticket.startedAt = 5;
    EXPECT_TRUE(indexVolumeMft(volume.letter(), index, true, ticket, cancelled, error)) << error;
    EXPECT_FALSE(cancelled);
    EXPECT_FALSE(index.records.empty());
}

TEST(MftIndexerLarge, ContinuesAcrossBuffersAndReportsProgress) {
    SimulatedVolume volume;
    // About 120 bytes per record: more than one 4 MiB buffer.
    const std::u16string padding(28, u'x');
    const uint64_t folder = volume.addEntry(volume.root(), u"bulk", true);
    constexpr int files = 50000;
    for (int i = 0; i < files; ++i) {
        volume.addEntry(folder, padding + u"-" + utf8ToWide(std::to_string(i)) + u".txt", false);
    }
    // The count lives in the shared engine state, so what earlier tests left there must go first.
    engineState().indexedFileCount.store(0);
    const Built built = build(volume, false);
    ASSERT_TRUE(built.ok) << built.error;
    EXPECT_GE(volume.calls(Operation::enumerate), 3);  // two full buffers, then the end
    EXPECT_GE(built.index.records.size(), static_cast<size_t>(files));
    EXPECT_EQ(engineState().indexedFileCount.load() % 16384, 0);
    // Progress is reported in steps of 16384. Three steps make 49152, the last multiple below
    // 50,000, so the final part of a step is not reported.
    EXPECT_GE(engineState().indexedFileCount.load(), 49152);
    const auto paths = byPath(built.index);
    const std::u16string root{volume.letter(), u':', u'\\'};
    EXPECT_TRUE(paths.count(root + u"bulk\\" + padding + u"-0.txt"));
    // The first and last files together show that no end of the enumeration was lost between
    // buffers.
    EXPECT_TRUE(paths.count(root + u"bulk\\" + padding + u"-49999.txt"));
}

// The enumeration lists a file with several names once per name, all with
// the file's change position: every name is a record, while a record of a
// later position still overwrites the earlier ones.
TEST_F(MftIndexer, EveryNameOfAFileIsARecord) {
    // Both links keep the reference of Report.PDF and differ in folder and name, so one reference
    // must give three records.
    volume.addLink(report, sub, "copy.pdf");
    volume.addLink(report, volume.home(), "top level.pdf");
    const Built built = build(volume);
    ASSERT_TRUE(built.ok) << built.error;
    auto paths = byPath(built.index);
    for (const char* name : {"Docs\\Report.PDF", "Docs\\sub.old\\copy.pdf", "top level.pdf"}) {
        SCOPED_TRACE(name);
        ASSERT_TRUE(paths.count(volume.homePath(name)));
        EXPECT_EQ(paths[volume.homePath(name)]->fileReference, report);
    }
}

}  // namespace
