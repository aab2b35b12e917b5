/*
 * Checks that an installed index follows the USN journal of its volume. The fixture builds a small
 * simulated volume, indexes it from its MFT, installs the result in the shared engine state and
 * starts a monitor thread at the journal position the indexing returned. The tests then change the
 * volume, or append single journal records, and poll the engine state until it agrees. To show
 * that something did not happen, they wait for a marker file written afterwards or compare counts
 * of journal reads. Raising liveGeneration tells a monitor to end, which each fixture test does at
 * its close before it empties the index.
 */
#include "engine/live/usn_monitor.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

#include "base/utf_text.h"
#include "engine/core/engine_state.h"
#include "engine/core/errors.h"
#include "engine/core/index_install.h"
#include "engine/core/index_views.h"
#include "engine/indexing/mft_indexer.h"
#include "tests/support/eventually.h"
#include "tests/support/ntfs_image.h"
#include "tests/support/simulated_volume.h"

namespace {

using Operation = SimulatedVolume::Operation;
using namespace std::chrono_literals;

// A volume indexed from its MFT, installed, and followed by a monitor thread.
class LiveUpdates : public ::testing::Test {
protected:
    // The initializers run in this order and each uses references from those above, so the order
    // must stay. They give Docs with notes.txt and Nested, which holds deep.txt, and beside it
    // Docs2 with keep.txt.
    SimulatedVolume volume;
    uint64_t docs = volume.createFolder(volume.home(), "Docs");
    uint64_t notes = volume.createFile(docs, "notes.txt", "12345");
    uint64_t nested = volume.createFolder(docs, "Nested");
    uint64_t deep = volume.createFile(nested, "deep.txt");
    // The name starts with "Docs" on purpose: code that compared path prefixes without the
    // separator would take this folder for a part of Docs.
    uint64_t sibling = volume.createFolder(volume.home(), "Docs2");
    uint64_t siblingFile = volume.createFile(sibling, "keep.txt");
    uint64_t journalId = 0;
    int64_t nextUsn = 0;

    void install(bool includeDirectories = true) {
        FileIndex built;
        bool cancelled = false;
        std::string error;
        ASSERT_TRUE(indexVolumeMft(volume.letter(), built, includeDirectories, WorkTicket{}, cancelled, error)) << error;
        // Journal id and position are copied out here, because the index is moved away below.
        journalId = built.journalId;
        nextUsn = built.nextUsn;
        EngineState& state = engineState();
        state.includeDirectories = includeDirectories;
        // Held to the end of the function, so the rows and their count change under the same view.
        IndexWriteView index(state);
        installIndex(*index, std::move(built));
        state.indexedFileCount.store(static_cast<int64_t>(entryCount(*index)));
    }

    // Changes made between the indexing and the monitor's start are not lost, since the monitor
    // reads on from the saved position. The last error is cleared first, so whatever a test finds
    // there later comes from the monitor.
    void start(bool includeDirectories = true) {
        install(includeDirectories);
        clearLastError();
        startLiveUpdates(volume.letter(), journalId, nextUsn);
    }

    void TearDown() override {
        EngineState& state = engineState();
        // Comes before the index is emptied, so that the monitor is told to stop first. This also
        // runs after a test that ended early on an ASSERT.
        state.liveGeneration.fetch_add(1);
        IndexWriteView index(state);
        installRecords(*index, {});
    }

    // Returns a copy, so the read view is released before the caller looks at the record. For a
    // file with several names this is just one of its records.
    static std::optional<FileRecord> recordOf(uint64_t reference) {
        EngineState& state = engineState();
        IndexReadView index(state);
        const uint32_t position = positionOf(*index, reference);
        if (position == ReferenceTable::none) return std::nullopt;
        return recordAt(*index, position);
    }

    // Searches by path, for items whose reference is not at hand or that should have no record at
    // all.
    static bool hasPath(const std::u16string& path) {
        EngineState& state = engineState();
        IndexReadView index(state);
        for (const FileRecord& record : installedRecords(*index)) {
            if (record.path == path) return true;
        }
        return false;
    }

    static size_t recordCount() {
        IndexReadView index(engineState());
        return entryCount(*index);
    }

    // A missing record counts as a mismatch, so this can be polled before the record exists.
    bool pathIs(uint64_t reference, const std::u16string& path) {
        const std::optional<FileRecord> record = recordOf(reference);
        return record && record->path == path;
    }
};

TEST_F(LiveUpdates, ACreatedFileGetsARecordWithItsSizeAndTimes) {
    start();
    const uint64_t revision = engineState().indexRevision.load();
    const size_t before = recordCount();
    // The upper-case ending shows that the extension is stored in lower case, while the path keeps
    // its letters.
    const uint64_t created = volume.createFile(docs, "fresh.LOG", "hello world");
    ASSERT_TRUE(eventually([&] { return pathIs(created, volume.homePath("Docs\\fresh.LOG")); }));
    // The path may arrive before the size does, so the size gets a wait of its own; "hello world"
    // is 11 bytes.
    ASSERT_TRUE(eventually([&] { return recordOf(created)->size == 11; }));
    const FileRecord record = *recordOf(created);
    EXPECT_EQ(record.parentReference, docs);
    EXPECT_EQ(record.extension, u"log");
    // In Unix seconds this bound lies in September 2020, so a time left at zero fails.
    EXPECT_GT(record.modifiedUnix, 1600000000);
    EXPECT_EQ(record.changedUnix, record.modifiedUnix);
    EXPECT_GT(record.createdUnix, 0);
    EXPECT_GT(engineState().indexRevision.load(), revision);
    EXPECT_EQ(recordCount(), before + 1);
    EXPECT_EQ(engineState().indexedFileCount.load(), static_cast<int64_t>(before + 1));
    EXPECT_EQ(lastErrorText(), "");
}

TEST_F(LiveUpdates, ChangesWaitingInTheJournalAreOneBatchAndOneRevision) {
    // Installs without starting the monitor, so that the three changes are all in the journal
    // before its first read.
    install();
    volume.createFile(docs, "one.txt");
    volume.createFile(docs, "two.txt", "2");
    volume.rename(notes, "three.txt");
    const uint64_t revision = engineState().indexRevision.load();
    startLiveUpdates(volume.letter(), journalId, nextUsn);
    // Waits for the first new revision, whatever it holds. The checks after it do not wait, so
    // that one revision must already contain all three changes.
    ASSERT_TRUE(eventually([&] { return engineState().indexRevision.load() != revision; }));
    EXPECT_TRUE(hasPath(volume.homePath("Docs\\one.txt")));
    EXPECT_TRUE(hasPath(volume.homePath("Docs\\two.txt")));
    EXPECT_TRUE(pathIs(notes, volume.homePath("Docs\\three.txt")));
    EXPECT_EQ(engineState().indexRevision.load(), revision + 1);
}

TEST_F(LiveUpdates, RenamesAndMovesKeepTheReference) {
    start();
    const size_t before = recordCount();
    volume.rename(notes, "renamed.md");
    ASSERT_TRUE(eventually([&] { return pathIs(notes, volume.homePath("Docs\\renamed.md")); }));
    EXPECT_EQ(recordOf(notes)->extension, u"md");
    // An unchanged count shows that the old name left no row behind.
    EXPECT_EQ(recordCount(), before);

    // The move keeps the name and changes the parent, so both the path and parentReference must be
    // renewed.
    volume.move(notes, sibling);
    ASSERT_TRUE(eventually([&] { return pathIs(notes, volume.homePath("Docs2\\renamed.md")); }));
    EXPECT_EQ(recordOf(notes)->parentReference, sibling);
    EXPECT_EQ(recordCount(), before);
}

TEST_F(LiveUpdates, ARenamedFolderCarriesItsSubtree) {
    start();
    volume.rename(docs, "Papers");
    // Waits for the file two levels down, whose path has to change although only the folder above
    // was renamed.
    ASSERT_TRUE(eventually([&] { return pathIs(deep, volume.homePath("Papers\\Nested\\deep.txt")); }));
    EXPECT_TRUE(pathIs(docs, volume.homePath("Papers")));
    EXPECT_GT(recordOf(docs)->createdUnix, 0) << "a folder keeps its times";
    EXPECT_TRUE(pathIs(nested, volume.homePath("Papers\\Nested")));
    // Still Docs2: replacing the bare prefix "Docs" would have made it Papers2.
    EXPECT_TRUE(pathIs(siblingFile, volume.homePath("Docs2\\keep.txt")));

    // A change of letter case alone carries the subtree too.
    volume.rename(docs, "PAPERS");
    ASSERT_TRUE(eventually([&] { return pathIs(deep, volume.homePath("PAPERS\\Nested\\deep.txt")); }));
    EXPECT_TRUE(pathIs(docs, volume.homePath("PAPERS")));
    EXPECT_TRUE(pathIs(nested, volume.homePath("PAPERS\\Nested")));

    // Moves the folder out of PAPERS, so the file in it must follow to a different parent and not
    // just to a new name.
    volume.move(nested, sibling);
    ASSERT_TRUE(eventually([&] { return pathIs(deep, volume.homePath("Docs2\\Nested\\deep.txt")); }));
    EXPECT_EQ(recordOf(nested)->parentReference, sibling);
}

TEST_F(LiveUpdates, ADeletedFolderTakesItsSubtreeButNotASibling) {
    start();
    // The folder's own record alone must take everything below it.
    volume.appendRecord(docs, volume.home(), u"Docs", true, 0x80000200);
    ASSERT_TRUE(eventually([&] { return !recordOf(docs); }));
    // Checked without waiting: the contents must be gone as soon as the folder is.
    EXPECT_FALSE(recordOf(notes));
    EXPECT_FALSE(recordOf(deep));
    EXPECT_FALSE(recordOf(nested));
    EXPECT_TRUE(recordOf(sibling));
    EXPECT_TRUE(recordOf(siblingFile));
    // Later files in the forgotten folder have no path to hang on.
    volume.createFile(nested, "late.txt");
    // The journal is read in order, so once the marker has arrived, the record of late.txt before
    // it has been dealt with.
    volume.createFile(sibling, "marker.txt");
    ASSERT_TRUE(eventually([&] { return hasPath(volume.homePath("Docs2\\marker.txt")); }));
    EXPECT_FALSE(hasPath(volume.homePath("Docs\\Nested\\late.txt")));
}

TEST_F(LiveUpdates, ARealDeleteRemovesEverything) {
    start();
    const size_t before = recordCount();
    volume.remove(docs);
    // The four are Docs, notes.txt, Nested and deep.txt.
    ASSERT_TRUE(eventually([&] { return recordCount() == before - 4; }));
    EXPECT_TRUE(recordOf(sibling));
}

TEST_F(LiveUpdates, AnUnknownParentRemovesRatherThanAddsAPartialPath) {
    start();
    // Neither reference belongs to anything on the volume, so no path can be built through the
    // stranger.
    const uint64_t stranger = volume.unusedReference();
    const uint64_t ghost = volume.unusedReference();
    volume.appendRecord(ghost, stranger, u"ghost.txt", false, 0x80000100);
    // This file had a good path until now. Its new parent is unknown, so keeping the old row would
    // show a place where it no longer is.
    volume.appendRecord(notes, stranger, u"notes.txt", false, 0x80002000);
    // A marker again: when it is in the index, the two records before it have been handled.
    volume.createFile(sibling, "marker.txt");
    ASSERT_TRUE(eventually([&] { return hasPath(volume.homePath("Docs2\\marker.txt")); }));
    EXPECT_FALSE(recordOf(ghost));
    EXPECT_FALSE(recordOf(notes));
}

// Names an engine path cannot carry: a lone surrogate (no UTF-8 form), a
// backslash (NTFS's POSIX namespace) or a NUL would each make one path stand
// for two items.
TEST_F(LiveUpdates, ANameAPathCannotCarryTakesTheItemAndItsSubtreeOut) {
    // Created before the start, so it has a record that the bad name can take away.
    const uint64_t plain = volume.createFile(sibling, "plain.txt");
    start();
    volume.appendRecord(docs, volume.home(), u"Docs\xDC00", true, 0x80002000);  // renamed, new name
    volume.appendRecord(siblingFile, sibling, u"keep\xD800.txt", false, 0x80002000);
    // The length is given because a plain literal would end at the NUL and leave "nul"; with the
    // NUL and ".txt" it is 8 characters.
    volume.appendRecord(plain, sibling, std::u16string(u"nul\0.txt", 8), false, 0x80002000);
    const uint64_t created = volume.unusedReference();
    volume.appendRecord(created, sibling, u"new\xD800", true, 0x80000100);
    // An ordinary name in a folder that got no record: it must stay out as well, not appear under
    // a shortened path.
    volume.appendRecord(volume.unusedReference(), created, u"inside.txt", false, 0x80000100);
    const uint64_t slashed = volume.unusedReference();
    volume.appendRecord(slashed, sibling, u"back\\slash", true, 0x80000100);
    volume.appendRecord(volume.unusedReference(), slashed, u"inside.txt", false, 0x80000100);
    volume.createFile(sibling, "marker.txt");
    ASSERT_TRUE(eventually([&] { return hasPath(volume.homePath("Docs2\\marker.txt")); }));
    // Covers renamed items, new ones and the contents of Docs, whose own names were never at
    // fault.
    for (uint64_t gone : {docs, notes, nested, deep, siblingFile, plain, created, slashed}) {
        EXPECT_FALSE(recordOf(gone)) << gone;
    }
    EXPECT_TRUE(recordOf(sibling));
    // Looks for traces of a repaired path: a child hung elsewhere, a replacement character in
    // place of a surrogate, or the part after the backslash taken for a name.
    for (const std::u16string_view path : {u"inside.txt", u"\uFFFD", u"slash"}) {
        EngineState& state = engineState();
        IndexReadView index(state);
        for (const FileRecord& record : installedRecords(*index)) {
            EXPECT_EQ(record.path.find(path), std::u16string::npos) << wideToUtf8(record.path);
        }
    }
}

TEST_F(LiveUpdates, WithoutFoldersNewFoldersGetNoRecordButTheirFilesDo) {
    start(false);
    const uint64_t folder = volume.createFolder(docs, "New");
    const uint64_t inside = volume.createFile(folder, "inside.txt", "x");
    // Neither Docs nor New has a record here, yet the path must be complete, so folder names have
    // to be known apart from the records.
    ASSERT_TRUE(eventually([&] { return pathIs(inside, volume.homePath("Docs\\New\\inside.txt")); }));
    // The file inside came later in the journal, so by now the folder's own record has been
    // handled.
    EXPECT_FALSE(recordOf(folder));
    EXPECT_FALSE(recordOf(docs));
}

TEST_F(LiveUpdates, NoNewDataIsWaitedOut) {
    // Set before the start, so the monitor meets the failures in its first reads. It must go on
    // afterwards, deliver the file and leave no error.
    volume.fail(Operation::readJournal, 38, 3);
    start();
    const uint64_t created = volume.createFile(docs, "after-wait.txt");
    ASSERT_TRUE(eventually([&] { return recordOf(created).has_value(); }));
    EXPECT_EQ(lastErrorText(), "");
}

TEST_F(LiveUpdates, AChangedJournalAsksForAReindexAndKeepsTheIndex) {
    const std::string reindex = "Live updates paused because the USN journal changed. Click Reindex.";
    struct Case {
        const char* what;
        std::function<void(SimulatedVolume&)> change;
    };
    // The first two change the journal itself, the others make reading it fail. All five must end
    // in the same request.
    const std::vector<Case> cases = {
        {"recreated", [](SimulatedVolume& v) { v.recreateJournal(); }},
        {"deleted", [](SimulatedVolume& v) { v.deactivateJournal(); }},
        {"being deleted", [](SimulatedVolume& v) { v.fail(Operation::readJournal, 1178); }},
        {"entries overwritten", [](SimulatedVolume& v) { v.fail(Operation::readJournal, 1181); }},
        {"invalid parameter", [](SimulatedVolume& v) { v.fail(Operation::readJournal, 87); }},
    };
    for (const Case& test : cases) {
        // Each case gets its own volume, since a journal once deleted or replaced would spoil the
        // next case.
        SimulatedVolume fresh;
        const uint64_t file = fresh.createFile(fresh.home(), "kept.txt");
        FileIndex built;
        bool cancelled = false;
        std::string error;
        ASSERT_TRUE(indexVolumeMft(fresh.letter(), built, true, WorkTicket{}, cancelled, error)) << error;
        const uint64_t id = built.journalId;
        const int64_t position = built.nextUsn;
        {
            // The braces release the write view before the monitor starts.
            IndexWriteView index(engineState());
            installIndex(*index, std::move(built));
        }
        // Happens between indexing and start, so the id and position passed on belong to the
        // journal as it was before.
        test.change(fresh);
        clearLastError();
        startLiveUpdates(fresh.letter(), id, position);
        EXPECT_TRUE(eventually([&] { return lastErrorText() == reindex; })) << test.what << ": " << lastErrorText();
        // Pausing must not cost the user the index: the old rows stay searchable.
        EXPECT_TRUE(recordOf(file)) << test.what;
        engineState().liveGeneration.fetch_add(1);
    }
}

TEST_F(LiveUpdates, OtherFailuresStopWithTheMonitoringMessage) {
    // Unlike the errors of the test above, this one says nothing about the journal having changed,
    // so the message names the failure and does not ask for a reindex.
    volume.fail(Operation::readJournal, 1117);
    start();
    const std::string expected = platformFailureMessage("Live updates paused because USN monitoring failed.", 1117);
    ASSERT_TRUE(eventually([&] { return lastErrorText() == expected; })) << lastErrorText();
    // Counted after the message has appeared. If the monitor were still trying, the number would
    // grow during the pause.
    const int reads = volume.calls(Operation::readJournal);
    std::this_thread::sleep_for(300ms);
    EXPECT_EQ(volume.calls(Operation::readJournal), reads);  // the monitor has ended
    EXPECT_TRUE(recordOf(notes));
}

TEST_F(LiveUpdates, AVolumeThatCannotBeOpenedReportsIt) {
    install();
    // Set after the install, which has to read the same volume itself.
    volume.fail(Operation::open, 5);
    clearLastError();
    startLiveUpdates(volume.letter(), journalId, nextUsn);
    const std::string expected = platformFailureMessage("Live updates could not start (unable to open volume).", 5);
    EXPECT_TRUE(eventually([&] { return lastErrorText() == expected; })) << lastErrorText();
}

TEST_F(LiveUpdates, AMovedGenerationStopsTheMonitorQuietly) {
    start();
    engineState().liveGeneration.fetch_add(1);
    std::this_thread::sleep_for(300ms);  // past one idle sleep: the monitor has seen it
    const int reads = volume.calls(Operation::readJournal);
    // Written after the monitor should have ended. An unchanged read count and the missing record
    // show that nobody picked it up.
    const uint64_t created = volume.createFile(docs, "unseen.txt");
    std::this_thread::sleep_for(300ms);
    EXPECT_EQ(volume.calls(Operation::readJournal), reads);
    EXPECT_FALSE(recordOf(created));
    // Being stopped this way is not a failure, so no message may appear.
    EXPECT_EQ(lastErrorText(), "");
}

// A missing journal id, a zero position and a negative one are each refused. The unchanged
// generation shows that such a call returns without touching a monitor that may be running.
TEST(LiveUpdatesStart, NeedsAJournalAndAPosition) {
    const uint64_t generation = engineState().liveGeneration.load();
    startLiveUpdates(u'S', 0, 100);
    startLiveUpdates(u'S', 7, 0);
    startLiveUpdates(u'S', 7, -5);
    EXPECT_EQ(engineState().liveGeneration.load(), generation);
}

// A file with several names (hard links) is a record per name: each name
// appears, gets renamed and goes on its own, the others keep theirs, and
// the last one going takes the file. Paths are read per step from the
// simulated volume, batch boundaries wherever the monitor reads.
TEST_F(LiveUpdates, EveryNameOfAFileIsARecordOfItsOwn) {
    // Added before the indexing, so the second name must come from the MFT and not from the
    // journal.
    volume.addLink(notes, sibling, "second name.txt");
    start();
    // Collects all rows with this reference, where recordOf would give just one of them.
    const auto recordsOfNotes = [&] {
        EngineState& state = engineState();
        IndexReadView index(state);
        std::vector<FileRecord> records = installedRecords(*index);
        std::erase_if(records, [&](const FileRecord& record) { return record.fileReference != notes; });
        return records;
    };
    const auto namesOfNotes = [&] {
        std::vector<std::u16string> names;
        for (const FileRecord& record : recordsOfNotes()) names.push_back(record.path);
        std::sort(names.begin(), names.end());
        return names;
    };
    // Compares complete lists, so a name too many fails as well as one missing. The caller may
    // give the names in any order.
    const auto follows = [&](std::vector<std::u16string> expected) {
        std::sort(expected.begin(), expected.end());
        return eventually([&] { return namesOfNotes() == expected; });
    };
    const std::u16string first = volume.homePath("Docs\\notes.txt");
    const std::u16string second = volume.homePath("Docs2\\second name.txt");
    ASSERT_TRUE(follows({first, second})) << "the enumeration lists every name";

    volume.addLink(notes, nested, "third.txt");
    const std::u16string third = volume.homePath("Docs\\Nested\\third.txt");
    ASSERT_TRUE(follows({first, second, third}));
    volume.renameLink(notes, sibling, "second name.txt", "renamed.txt");
    const std::u16string renamed = volume.homePath("Docs2\\renamed.txt");
    ASSERT_TRUE(follows({first, renamed, third}));
    // The text is 20 bytes long, the size expected of every name below.
    volume.writeFile(notes, "grown to 20 bytes...");
    ASSERT_TRUE(eventually([&] {
        const std::vector<FileRecord> records = recordsOfNotes();
        // The count is checked too, because all_of is true for an empty list.
        return records.size() == 3 &&
               std::all_of(records.begin(), records.end(), [](const FileRecord& record) { return record.size == 20; });
    })) << "links share their size";
    volume.removeLink(notes, docs, "notes.txt");
    ASSERT_TRUE(follows({renamed, third}));
    // Followed by a removal without a wait between them, so the two changes may reach the monitor
    // in one batch or in two, with the same result.
    volume.renameLink(notes, nested, "third.txt", "only one left.txt");
    volume.removeLink(notes, sibling, "renamed.txt");
    ASSERT_TRUE(follows({volume.homePath("Docs\\Nested\\only one left.txt")}));
    volume.remove(notes);
    ASSERT_TRUE(follows({}));
    // The neighbour in the same folder must outlast the file's last name.
    EXPECT_TRUE(hasPath(volume.homePath("Docs\\Nested\\deep.txt")));
}

}  // namespace
