// The POSIX drive map: a letter mapped to a link stands for the link's
// target, and the cache of one mapped folder never serves another.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "include/kestrion.h"
#include "platform/native_path.h"
#include "platform/posix/drive_map.h"
#include "tests/support/cache_folder.h"
#include "tests/support/indexing_session.h"
#include "tests/support/temp_tree.h"

namespace fs = std::filesystem;

namespace {

void build(const char* drive) {
    ASSERT_TRUE(zent_start_indexing(drive, true, false)) << zent_last_error();
    ASSERT_TRUE(indexingThreadsEnded());
    ASSERT_TRUE(zent_is_index_ready()) << zent_last_error();
}

TEST(DriveMap, LetterMappedToALinkIndexesAndDeletesInItsTarget) {
    IndexingSession session;
    TempTree target(u'V');
    target.writeFile("inside/seen.txt", "x");
    target.writeFile("inside/drop.txt", "x");
    TempTree links(u'U');
    const fs::path link = links.nativePath("to-target");
    fs::create_directory_symlink(target.nativePath(), link);
    ScopedEnvironment environment;
    environment.set(u"KESTRION_DRIVES", u"C=/;W=" + link.u16string() + u"/");

    build("W");
    EXPECT_TRUE(isInstalled(u"W:\\inside\\seen.txt"));
    EXPECT_TRUE(zent_delete_path("W:\\inside\\drop.txt", false)) << zent_last_error();
    EXPECT_FALSE(fs::exists(target.nativePath("inside/drop.txt")));
    EXPECT_TRUE(fs::is_symlink(link));
}

TEST(DriveMap, CacheOfOneFolderIsNeverInstalledForAnother) {
    IndexingSession session;
    TempTree first(u'W');
    first.writeFile("old-only.txt");
    build("W");
    ASSERT_TRUE(zent_unload_index());
    // The build's folder monitor ends before the letter moves under it.
    ASSERT_TRUE(backgroundThreadsEnded());
    {
        TempTree second(u'W');  // the letter now maps here
        second.writeFile("new-only.txt");
        EXPECT_FALSE(zent_load_cached_index("W", true, false));
        build("W");
        EXPECT_FALSE(isInstalled(u"W:\\old-only.txt"));
        EXPECT_TRUE(isInstalled(u"W:\\new-only.txt"));
        ASSERT_TRUE(zent_unload_index());
        ASSERT_TRUE(backgroundThreadsEnded());
    }
    // Mapped back, the first folder's own cache serves again.
    EXPECT_TRUE(zent_load_cached_index("W", true, false));
    EXPECT_TRUE(isInstalled(u"W:\\old-only.txt"));
    EXPECT_FALSE(isInstalled(u"W:\\new-only.txt"));
}

// Engine threads translate paths while the host's own thread may change its
// environment: the variable is read when asked to, never per path.
TEST(DriveMap, TheVariableIsReadOnceNotPerPath) {
    TempTree tree(u'Y');
    const NativePath mapped = toNativePath(u"Y:\\a");
    ASSERT_EQ(mapped, tree.nativePath("a").string());
    setenv("KESTRION_DRIVES", "C=/;Y=/nowhere/kestrion", 1);
    EXPECT_EQ(toNativePath(u"Y:\\a"), mapped);
    reloadDriveMap();
    EXPECT_EQ(toNativePath(u"Y:\\a"), "/nowhere/kestrion/a");
}

}  // namespace
