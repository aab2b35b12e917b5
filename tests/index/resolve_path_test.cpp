/*
 * Checks that a path is put together by following parent references up to the root, with finished
 * folder paths kept in a memo, and that a chain which never reaches the root fails.
 */
#include "engine/index/resolve_path.h"

#include <gtest/gtest.h>

namespace {

struct Fixture {
    ReferenceMap<DirectoryEntry> directories;
    ReferenceMap<std::u16string> memo;
    ReferenceSet visiting;
    static constexpr uint64_t root = 5;
    std::u16string rootPath = u"C:\\";

    // The root has no directory entry, so its path is seeded here.
    Fixture() { memo[root] = rootPath; }
    bool resolve(uint64_t reference, std::u16string& path) {
        visiting.clear();
        return resolvePath(directories, root, rootPath, reference, memo, visiting, path);
    }
};

TEST(ResolvePath, BuildsPathsFromParentLinks) {
    Fixture f;
    f.directories[10] = {Fixture::root, u"Users", true};
    f.directories[11] = {10, u"bob", true};
    f.directories[12] = {11, u"notes.txt", false};
    std::u16string path;
    ASSERT_TRUE(f.resolve(12, path));
    EXPECT_EQ(path, u"C:\\Users\\bob\\notes.txt");
    // A child of the root gets no doubled backslash; folders on the way are memoised.
    ASSERT_TRUE(f.resolve(10, path));
    EXPECT_EQ(path, u"C:\\Users");
    // Reference 11 was never asked for itself; resolving 12 stored it.
    EXPECT_EQ(f.memo.at(11), u"C:\\Users\\bob");
    ASSERT_TRUE(f.resolve(Fixture::root, path));
    EXPECT_EQ(path, u"C:\\");
}

TEST(ResolvePath, FailsOnLoopsAndMissingParents) {
    Fixture f;
    f.directories[20] = {21, u"a", true};
    f.directories[21] = {20, u"b", true};
    f.directories[22] = {22, u"self", true};
    f.directories[30] = {99, u"orphan", false};
    std::u16string path = u"unchanged";
    EXPECT_FALSE(f.resolve(20, path));
    // The set must be empty again even after a failure, not only because the fixture clears it
    // before the next call.
    EXPECT_TRUE(f.visiting.empty());
    EXPECT_FALSE(f.resolve(22, path));
    EXPECT_TRUE(f.visiting.empty());
    EXPECT_FALSE(f.resolve(30, path));
    EXPECT_FALSE(f.resolve(1234, path));
    // None of the four failures may leave a partial path in the output.
    EXPECT_EQ(path, u"unchanged");
}

}  // namespace
