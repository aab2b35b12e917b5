// Walked drives follow the disk: a watcher (the simulated source, or the
// system's own with inotify and fanotify) reports folders, and the index
// catches up with creates, renames, moves and deletes in every mode: after
// a start, in all-drives mode, after a cache load (which first reconciles
// with changes made while nothing ran).
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "base/utf_text.h"
#include "engine/cache/index_cache.h"
#include "engine/indexing/volume_walk.h"
#include "engine/live/live_session.h"
#include "include/kestrion.h"
#include "platform/directory_watch.h"
#include "tests/support/cache_folder.h"
#include "tests/support/eventually.h"
#include "tests/support/indexing_session.h"
#include "tests/support/simulated_folder_watch.h"
#include "tests/support/temp_tree.h"

namespace {

// The order of the values is the index into the sources table in caseName, so a value added or
// moved here needs the same change there.
enum class Source { simulated, inotify, fanotify };
// Also an index, into the modes table of caseName. A load begins with an ordinary start too,
// because the cache it reads has to be written first.
enum class Mode { start, allDrives, load };

// Takes a copy, so callers can pass a temporary. Duplicates stay in, so a path installed twice
// still makes two lists differ.
std::vector<std::u16string> sorted(std::vector<std::u16string> paths) {
    std::sort(paths.begin(), paths.end());
    return paths;
}

// Gives the expected content: it walks the disk again into an index of its own and leaves the
// installed one alone. The result is sorted, as installedEquals needs. A walk that fails is
// recorded as a test failure even when it happens inside a poll that later succeeds.
std::vector<std::u16string> freshWalk(const TempTree& tree, bool includeDirectories) {
    FileIndex walked;
    bool cancelled = false;
    std::string error;
    EXPECT_TRUE(indexFolderWalk(tree.engineRoot(), walked, includeDirectories, WorkTicket{}, cancelled, error)) << error;
    std::vector<std::u16string> paths;
    for (const FileRecord& record : walked.records) paths.push_back(record.path);
    return sorted(paths);
}

// Changes on disk, through the simulated source or straight to the disk
// where the system's watcher sees them.
struct WatchedTree {
    // Members are destroyed in reverse order: the simulated watch goes before the tree it was made
    // from, and the session goes last.
    IndexingSession session;
    TempTree tree{u'W'};
    ScopedEnvironment environment;
    // Stays null for the system's own watchers; write, remove and rename choose their way by that.
    std::unique_ptr<SimulatedFolderWatch> simulated;

    explicit WatchedTree(Source source) {
        if (source == Source::simulated) simulated = std::make_unique<SimulatedFolderWatch>(tree);
        // Inotify has to be asked for by name. With no value the choice is left to the system,
        // which directory_watch_test expects to be fanotify when run as root.
        environment.set(u"KESTRION_WATCHER", source == Source::inotify ? std::optional<std::u16string>(u"inotify")
                                                                        : std::nullopt);
        // Written straight to the tree before a test starts indexing, so the first walk finds
        // them: four files in the root, docs, docs/sub and old.
        tree.writeFile("docs/a.txt", "a");
        tree.writeFile("docs/sub/b.txt", "b");
        tree.writeFile("old/c.txt", "c");
        tree.writeFile("keep.txt");
    }

    // With the simulated source, changes made through these three methods are reported. A test
    // that wants a change to go unnoticed uses the tree directly.
    void write(const char* relative) { simulated ? simulated->writeFile(relative) : tree.writeFile(relative); }
    void remove(const char* relative) { simulated ? simulated->remove(relative) : tree.remove(relative); }
    void rename(const char* from, const char* to) {
        if (simulated) simulated->rename(from, to);
        else std::filesystem::rename(tree.nativePath(from), tree.nativePath(to));
    }
    std::u16string path(const char* relative) const { return tree.enginePath(relative); }
};

// Sorts the installed side alone, so the expected list must already be sorted, as freshWalk
// returns it.
bool installedEquals(const std::vector<std::u16string>& expected) { return sorted(installedPaths()) == expected; }

// Waits for both conditions, since an index can be ready while indexing still runs, as after a
// load. A failed ASSERT leaves this function but not the test that called it.
void startAndWait(bool allDrives) {
    ASSERT_TRUE(zent_start_indexing("W", true, allDrives)) << zent_last_error();
    ASSERT_TRUE(eventually([] { return zent_is_index_ready() && !zent_is_indexing(); })) << zent_last_error();
}

class WalkedDriveFollows : public ::testing::TestWithParam<std::tuple<Source, Mode>> {};

TEST_P(WalkedDriveFollows, CreatesRenamesMovesAndDeletes) {
    const auto [source, mode] = GetParam();
    WatchedTree watched(source);
    const bool allDrives = mode == Mode::allDrives;
    startAndWait(allDrives);
    if (mode == Mode::load) {
        // Changes while nothing runs are found by the walk behind the load.
        zent_unload_index();
        watched.tree.writeFile("offline.txt");
        watched.tree.remove("keep.txt");
        // The index is ready at once with the cached rows, keep.txt among them. Its absence can be
        // checked only after the wait below has seen indexing end.
        ASSERT_TRUE(zent_load_cached_index("W", true, false));
        EXPECT_TRUE(zent_is_index_ready());
        ASSERT_TRUE(eventually([&] { return isInstalled(watched.path("offline.txt")) && !zent_is_indexing(); }));
        EXPECT_FALSE(isInstalled(watched.path("keep.txt")));
    }

    // The present and absent paths of a step must all hold within one poll, so a rename that shows
    // both names does not pass.
    struct Step {
        const char* what;
        std::function<void()> change;
        std::vector<const char*> present;
        std::vector<const char*> absent;
    };
    // Each step builds on the one before. The file a.txt becomes docs/renamed.txt and then
    // old/renamed.txt, so it outlives the deletion of docs, while docs/moved, once docs/sub, goes
    // with it.
    const std::vector<Step> steps = {
        {"create", [&] { watched.write("docs/new.txt"); }, {"docs/new.txt"}, {}},
        {"rename file", [&] { watched.rename("docs/a.txt", "docs/renamed.txt"); }, {"docs/renamed.txt"},
         {"docs/a.txt"}},
        {"rename folder", [&] { watched.rename("docs/sub", "docs/moved"); }, {"docs/moved", "docs/moved/b.txt"},
         {"docs/sub", "docs/sub/b.txt"}},
        {"move across folders", [&] { watched.rename("docs/renamed.txt", "old/renamed.txt"); },
         {"old/renamed.txt"}, {"docs/renamed.txt"}},
        {"delete file", [&] { watched.remove("old/c.txt"); }, {"old/renamed.txt"}, {"old/c.txt"}},
        {"delete folder", [&] { watched.remove("docs"); }, {"old"},
         {"docs", "docs/new.txt", "docs/moved", "docs/moved/b.txt"}},
    };
    for (const Step& step : steps) {
        step.change();
        const bool followed = eventually([&] {
            for (const char* relative : step.present) {
                if (!isInstalled(watched.path(relative))) return false;
            }
            for (const char* relative : step.absent) {
                if (isInstalled(watched.path(relative))) return false;
            }
            return true;
        });
        EXPECT_TRUE(followed) << step.what << "; last error: " << zent_last_error();
    }
    // The steps look at named paths only. Comparing with a whole walk also finds stray rows and
    // missing ones that no step mentions.
    EXPECT_TRUE(eventually([&] { return installedEquals(freshWalk(watched.tree, true)); }));
    EXPECT_EQ(zent_indexed_file_count(), static_cast<int64_t>(installedPaths().size()));
}

// GoogleTest needs these names to be unique and without spaces or punctuation. Inotify with load,
// for example, becomes InotifyAfterLoad.
std::string caseName(const ::testing::TestParamInfo<std::tuple<Source, Mode>>& info) {
    static const char* sources[] = {"Simulated", "Inotify", "Fanotify"};
    static const char* modes[] = {"AfterStart", "AllDrives", "AfterLoad"};
    return std::string(sources[static_cast<int>(std::get<0>(info.param))]) +
           modes[static_cast<int>(std::get<1>(info.param))];
}

// Three sources times three modes give nine runs of the test.
INSTANTIATE_TEST_SUITE_P(, WalkedDriveFollows,
                         ::testing::Combine(::testing::Values(Source::simulated, Source::inotify, Source::fanotify),
                                            ::testing::Values(Mode::start, Mode::allDrives, Mode::load)),
                         caseName);

TEST(WalkedDrive, AnOverflowEndsEqualToAFreshWalk) {
    for (bool includeDirectories : {true, false}) {
        WatchedTree watched(Source::simulated);
        ASSERT_TRUE(zent_start_indexing("W", includeDirectories, false));
        ASSERT_TRUE(eventually([] { return zent_is_index_ready() && !zent_is_indexing(); }));
        // Index and disk must agree first, so that a difference seen later comes from the changes
        // below.
        ASSERT_TRUE(eventually([&] { return installedEquals(freshWalk(watched.tree, includeDirectories)); }));
        // Changes the watcher lost: only the overflow says something happened.
        watched.tree.remove("docs/sub");
        // Both fresh and fresh/deep are new, so catching up has to descend into folders for which
        // the index has no row yet.
        watched.tree.writeFile("fresh/deep/d.txt");
        watched.tree.writeFile("old/e.txt");
        std::filesystem::rename(watched.tree.nativePath("keep.txt"), watched.tree.nativePath("kept.txt"));
        // Read before the overflow is raised, so the higher number at the end belongs to the
        // catching up.
        const uint64_t revision = zent_index_revision();
        watched.simulated->overflow();
        EXPECT_TRUE(eventually([&] { return installedEquals(freshWalk(watched.tree, includeDirectories)); }))
            << "includeDirectories " << includeDirectories;
        EXPECT_GT(zent_index_revision(), revision);
    }
}

TEST(WalkedDrive, ALoadIsSearchableAtOnceAndIndexingUntilItCaughtUp) {
    WatchedTree watched(Source::simulated);
    startAndWait(false);
    const int64_t count = zent_indexed_file_count();
    zent_unload_index();
    watched.tree.writeFile("offline.txt");
    // Set before the load, so that the state between loaded and caught up lasts long enough to be
    // checked. Otherwise the walk could finish before the next lines run.
    watched.simulated->holdOpen(true);
    ASSERT_TRUE(zent_load_cached_index("W", true, false));
    EXPECT_TRUE(zent_is_index_ready());
    EXPECT_TRUE(zent_is_indexing());
    EXPECT_EQ(zent_indexed_file_count(), count);
    EXPECT_FALSE(isInstalled(watched.path("offline.txt")));
    watched.simulated->holdOpen(false);
    EXPECT_TRUE(eventually([] { return !zent_is_indexing(); }));
    EXPECT_TRUE(isInstalled(watched.path("offline.txt")));
    // The new file lies in the root and brings no folder with it, so the count grows by exactly
    // one.
    EXPECT_EQ(zent_indexed_file_count(), count + 1);
    EXPECT_STREQ(zent_last_error(), "");
}

TEST(WalkedDrive, LiveChangesAreSavedOnUnload) {
    WatchedTree watched(Source::simulated);
    startAndWait(false);
    watched.write("docs/later.txt");
    // The unload saves what the index holds, so the change has to arrive there first.
    ASSERT_TRUE(eventually([&] { return isInstalled(watched.path("docs/later.txt")); }));
    zent_unload_index();
    const std::optional<FileIndex> saved = loadIndexCache(u'W', true, false);
    ASSERT_TRUE(saved);
    EXPECT_TRUE(holdsPath(*saved, watched.path("docs/later.txt")));
    // A walked drive has no journal position to resume from, unlike the drives in
    // journal_session_test, whose saved index is live capable.
    EXPECT_FALSE(saved->liveCapable);
}

// While the index stays loaded, a change is saved once the last save is old
// enough, even when no further change comes to trigger it.
TEST(WalkedDrive, AWaitingChangeIsSavedWithoutAnUnload) {
    WatchedTree watched(Source::simulated);
    startAndWait(false);
    // With an hour between saves the change has to wait, which the first savedHolds check
    // confirms.
    setLiveSaveInterval(std::chrono::hours(1));
    watched.write("docs/waiting.txt");
    ASSERT_TRUE(eventually([&] { return isInstalled(watched.path("docs/waiting.txt")); }));
    // Reads the cache from disk and not the installed index. A cache that cannot be loaded counts
    // as one without the path.
    const auto savedHolds = [&] {
        const std::optional<FileIndex> saved = loadIndexCache(u'W', true, false);
        return saved && holdsPath(*saved, watched.path("docs/waiting.txt"));
    };
    EXPECT_FALSE(savedHolds());
    // Now the last save is old enough. Nothing else changes on the drive, so the save must come
    // from the waiting change itself.
    setLiveSaveInterval(std::chrono::milliseconds(0));
    EXPECT_TRUE(eventually(savedHolds));
    // Does not leave the interval at zero for tests that run later in the same process.
    setLiveSaveInterval(std::chrono::minutes(5));
}

// At the limit of inotify watches the last error says so, and the folders
// left out are walked again periodically; watched ones still report at once.
TEST(WalkedDrive, FoldersPastTheWatchLimitAreWalkedAgain) {
    WatchedTree watched(Source::inotify);
    // The root and one top folder: docs/sub is never watched.
    setFolderWatchLimit(2, std::chrono::milliseconds(200));
    // The limit has to be in place before this start, which is when the folders get their watches.
    startAndWait(false);
    // Searching backwards from position 0 and finding a match at 0 means that the text starts with
    // these words. The rest of the message is left open.
    EXPECT_TRUE(eventually([] {
        return std::string(zent_last_error()).rfind("Live updates watch only part of the drive", 0) == 0;
    })) << zent_last_error();
    // No watch reports this file, so it has to be found by the repeated walk, while top.txt lies
    // in the watched root.
    watched.write("docs/sub/late.txt");
    watched.write("top.txt");
    EXPECT_TRUE(eventually([&] {
        return isInstalled(watched.path("docs/sub/late.txt")) && isInstalled(watched.path("top.txt"));
    }));
    watched.remove("docs/sub/b.txt");
    EXPECT_TRUE(eventually([&] { return !isInstalled(watched.path("docs/sub/b.txt")); }));
    EXPECT_TRUE(zent_is_index_ready());
    setFolderWatchLimit(0);
}

TEST(WalkedDrive, WithoutAWatchTheDriveIsStillReconciledAndSaysSo) {
    WatchedTree watched(Source::simulated);
    // Must come before the start, so that the attempt to open the watch meets the failure.
    watched.simulated->failOpen(5);
    startAndWait(false);
    EXPECT_TRUE(eventually([] {
        return std::string(zent_last_error()).rfind("Live updates cannot watch this drive's folders", 0) == 0;
    })) << zent_last_error();
    // Lacking a watch is reported as the last error but does not take the index away.
    EXPECT_TRUE(zent_is_index_ready());
}

}  // namespace
