// The system's directory watchers behind the seam: which one runs, and that
// a change deep in the tree names its folder, and a folder that appears
// names itself as a subtree.
#include "platform/directory_watch.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <string>

#include "base/utf_text.h"
#include "tests/support/cache_folder.h"
#include "tests/support/eventually.h"
#include "tests/support/temp_tree.h"

namespace {

using namespace std::chrono_literals;

bool seen(DirectoryWatch& watch, std::vector<DirectoryChange>& changes, const std::u16string& folder, bool subtree) {
    return eventually([&] {
        EXPECT_EQ(readDirectoryChanges(watch, changes, 20ms), 0u);
        return std::any_of(changes.begin(), changes.end(), [&](const DirectoryChange& change) {
            return change.folder == folder && change.subtree == subtree;
        });
    });
}

TEST(DirectoryWatch, ReportsFoldersDeepInTheTree) {
    for (const char* forced : {"", "inotify"}) {
        TempTree tree(u'W');
        tree.writeFile("a/b/c/old.txt");
        ScopedEnvironment environment;
        environment.set(u"KESTRION_WATCHER", *forced ? std::optional<std::u16string>(utf8ToWide(forced)) : std::nullopt);
        DirectoryWatch watch;
        ASSERT_EQ(openDirectoryWatch(tree.engineRoot(), watch), 0u);
        // As root this kernel lets fanotify report folder handles and names.
        EXPECT_STREQ(watch.kind, *forced ? "inotify" : "fanotify");
        EXPECT_EQ(watch.warning, "");

        std::vector<DirectoryChange> changes;
        tree.writeFile("a/b/c/new.txt");
        EXPECT_TRUE(seen(watch, changes, tree.enginePath("a/b/c"), false)) << watch.kind;
        tree.makeFolder("a/fresh");
        EXPECT_TRUE(seen(watch, changes, tree.enginePath("a/fresh"), true)) << watch.kind;
        // A folder made inside the new one is watched too.
        changes.clear();
        tree.writeFile("a/fresh/inner/x.txt");
        EXPECT_TRUE(seen(watch, changes, tree.enginePath("a/fresh"), false)) << watch.kind;
        tree.remove("a/b");
        EXPECT_TRUE(seen(watch, changes, tree.enginePath("a"), false)) << watch.kind;
    }
}

TEST(DirectoryWatch, AMissingRootCannotBeWatched) {
    TempTree tree(u'W');
    DirectoryWatch watch;
    EXPECT_NE(openDirectoryWatch(tree.enginePath("absent"), watch), 0u);
}

}  // namespace
