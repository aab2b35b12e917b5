/*
 * Runs whole duplicate scans over small temporary trees and checks which files are grouped, in
 * what order, and with what ids and counters. A test adds entries to a ScanTree, calls install to
 * turn them into the index, then calls scan, which resets the shared scan state and runs
 * findDuplicates. Entries keep the order they were added in, and the expected paths rely on that
 * order. The later tests also disturb a scan, by changing a file between two stages through a
 * replaced thread starter or by holding a lock on one copy.
 */
#include "engine/duplicates/find_duplicates.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <system_error>

#include "engine/duplicates/file_hashes.h"
#include "engine/duplicates/worker_pool.h"
#include "tests/duplicates/scan_tree.h"
#include "tests/support/locked_file.h"

namespace {

// The scan state is shared by the whole process, so a cancel request or counts left by an earlier
// scan must be cleared first. The default minimum is 1 rather than 0 because 0 is turned into 1
// MiB, which would leave out nearly all the small files used here. The other two defaults are the
// highest values the clamp lets through.
std::vector<DuplicateGroup> scan(uint64_t minSize = 1, uint32_t maxGroups = 1000, uint32_t maxFiles = 400) {
    DuplicateScan& state = duplicateScan();
    state.cancelRequested = false;
    state.scannedFiles = 0;
    state.totalFiles = 0;
    state.groupsFound = 0;
    return findDuplicates(clampDuplicateLimits(minSize, maxGroups, maxFiles));
}

// Reference hash: the whole content in one run from the offset basis, to compare with the hash
// inside a group id.
uint64_t fnvOf(const std::string& bytes) {
    return fnv1a(fnvOffsetBasis, reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size());
}

TEST(FindDuplicates, ThreeCopiesFormOneGroupInIndexOrder) {
    ScanTree tree;
    const std::string content = patternBytes(3000, 1);
    // The folder gets a record of its own, which is one of the eight counted at the end of the
    // test.
    tree.folder("c");
    tree.file("c/2.bin", content);
    tree.file("a/1.bin", content);
    tree.file("unique.bin", patternBytes(3000, 2));
    // The same seed gives the same byte stream, so this file equals the first 2999 bytes of
    // content and differs from the copies only by its missing last byte.
    tree.file("other-size.bin", patternBytes(2999, 1));
    // Two empty files are equal to each other, but the minimum size of 1 keeps them from forming a
    // second group.
    tree.file("empty.bin", "");
    tree.file("empty-too.bin", "");
    tree.file("b/3.bin", content);
    tree.install();

    const std::vector<DuplicateGroup> groups = scan();
    ASSERT_EQ(groups.size(), 1u);
    const DuplicateGroup& group = groups[0];
    EXPECT_EQ(group.fileCount, 3u);
    EXPECT_EQ(group.size, 3000u);
    EXPECT_EQ(group.totalBytes, 9000u);
    // c/2.bin comes first because it was added first; sorting by path would put a/1.bin ahead of
    // it.
    EXPECT_EQ(pathsOf(group), (std::vector<std::u16string>{tree.path("c/2.bin"), tree.path("a/1.bin"), tree.path("b/3.bin")}));
    EXPECT_EQ(group.files[0].name, u"2.bin");
    EXPECT_EQ(group.files[0].size, 3000u);
    EXPECT_GT(group.files[0].modifiedUnix, 0);
    // The id is the size in 16 hex digits, a dash, 16 characters of content hash, a dash and an
    // 8-character sequence number: 16 + 1 + 16 + 1 + 8 = 42. Here 3000 is 0xbb8, and the only
    // group has sequence 0.
    EXPECT_EQ(group.groupId, duplicateGroupId(3000, fnvOf(content), 0));
    EXPECT_EQ(group.groupId.size(), 42u);
    EXPECT_EQ(group.groupId.substr(0, 17), "0000000000000bb8-");
    EXPECT_EQ(group.groupId.substr(34), "00000000");

    // Eight records, a size class of four (three copies and the unique file)
    // and a sample class of three; a normal end leaves scanned equal to total.
    EXPECT_EQ(duplicateScan().totalFiles.load(), 8u + 4u + 3u);
    EXPECT_EQ(duplicateScan().scannedFiles.load(), duplicateScan().totalFiles.load());
    EXPECT_EQ(duplicateScan().groupsFound.load(), 1u);
}

// Hard links are one file, listed once; symbolic links are not files here,
// whatever their own size happens to be.
TEST(FindDuplicates, LinksAreNeverCopies) {
    ScanTree tree;
    const std::string content = patternBytes(3000, 1);
    tree.file("a.bin", content);
    std::error_code error;
    // The overload that takes an error code does not throw, so a file system without hard links
    // leads to a skip instead of a failure.
    std::filesystem::create_hard_link(tree.tree.nativePath("a.bin"), tree.tree.nativePath("a-hard.bin"), error);
    if (error) GTEST_SKIP() << "no hard links here";
    // The link is already on disk, so only a record is wanted; missing adds one without writing a
    // file.
    tree.missing("a-hard.bin");
    for (const char* link : {"s1.bin", "s2.bin"}) {
        std::filesystem::create_symlink(tree.tree.nativePath("a.bin"), tree.tree.nativePath(link), error);
        if (error) GTEST_SKIP() << "no symbolic links here";
        tree.missing(link);
    }
    // A link whose text is as long as its target.
    tree.file("abcdefg", "1234567");
    // The link text "abcdefg" has 7 characters and the target holds 7 bytes, so on systems where a
    // link's size is the length of its text the two sizes agree.
    std::filesystem::create_symlink("abcdefg", tree.tree.nativePath("seven"), error);
    tree.missing("seven");
    tree.install();
    EXPECT_TRUE(scan().empty());

    // The second install lists the earlier entries again with b.bin added. The group then holds
    // two files, not three, because a.bin and a-hard.bin are one file: 2 x 3000 = 6000 bytes.
    tree.file("b.bin", content);
    tree.install();
    const std::vector<DuplicateGroup> groups = scan();
    ASSERT_EQ(groups.size(), 1u);
    EXPECT_EQ(groups[0].fileCount, 2u);
    EXPECT_EQ(groups[0].totalBytes, 6000u);
    EXPECT_EQ(pathsOf(groups[0]), (std::vector<std::u16string>{tree.path("a.bin"), tree.path("b.bin")}));
}

TEST(FindDuplicates, MinimumSizeZeroMeansOneMebibyteInclusive) {
    ScanTree tree;
    const size_t mebibyte = 1024 * 1024;
    tree.file("exact-1", patternBytes(mebibyte, 1));
    tree.file("exact-2", patternBytes(mebibyte, 1));
    tree.file("below-1", patternBytes(mebibyte - 1, 2));
    tree.file("below-2", patternBytes(mebibyte - 1, 2));
    tree.install();
    // The files one byte short of 1 MiB are copies of each other too, so they would show up as a
    // second group if the limit were any lower.
    const std::vector<DuplicateGroup> groups = scan(0);
    ASSERT_EQ(groups.size(), 1u);
    EXPECT_EQ(pathsOf(groups[0]), (std::vector<std::u16string>{tree.path("exact-1"), tree.path("exact-2")}));
}

// Same size, same first and last 64 KiB: only the whole content tells them
// apart, and the byte comparison has nothing left to split.
TEST(FindDuplicates, DifferentMiddleIsNotADuplicate) {
    ScanTree tree;
    const std::string content = patternBytes(3 * sampleBytes, 4);
    std::string changed = content;
    // The middle of three sample lengths is 1.5 samples in, past the first sample and before the
    // last, so neither sampled end sees the flipped bit.
    changed[content.size() / 2] ^= 0x20;
    tree.file("one", content);
    tree.file("two", changed);
    tree.install();
    uint64_t first = 0, second = 0;
    // These assertions prove the premise: with equal sample hashes, the empty result must come
    // from a later stage than sampling.
    ASSERT_TRUE(sampleHash({u"one", tree.path("one"), content.size(), 0, 0}, first));
    ASSERT_TRUE(sampleHash({u"two", tree.path("two"), content.size(), 0, 0}, second));
    ASSERT_EQ(first, second);
    EXPECT_TRUE(scan().empty());
}

TEST(FindDuplicates, GroupsComeLargestReclaimableFirstThenMoreFiles) {
    ScanTree tree;
    auto copies = [&](const std::string& name, size_t size, int count, uint32_t seed) {
        for (int i = 0; i < count; ++i) tree.file(name + std::to_string(i), patternBytes(size, seed));
    };
    copies("pair8-", 8000, 2, 1);   // reclaims 8000 with two files
    copies("triple4-", 4000, 3, 2); // reclaims 8000 with three files
    copies("pair10-", 10000, 2, 3); // reclaims 10000
    tree.install();
    // Reclaimable bytes are the size times one less than the file count. 4000 x 2 ties with 8000 x
    // 1, and the group of three wins the tie. Ordering by total bytes would give 20000, 16000,
    // 12000 and so put the 8000-byte pair second.
    const std::vector<DuplicateGroup> groups = scan();
    ASSERT_EQ(groups.size(), 3u);
    EXPECT_EQ(groups[0].size, 10000u);
    EXPECT_EQ(groups[1].size, 4000u);
    EXPECT_EQ(groups[2].size, 8000u);
    // Sequence numbers are unique within the scan.
    EXPECT_NE(groups[0].groupId.substr(34), groups[1].groupId.substr(34));
    EXPECT_NE(groups[1].groupId.substr(34), groups[2].groupId.substr(34));
}

TEST(FindDuplicates, LimitsAreClamped) {
    struct Case {
        uint64_t minSize;
        uint32_t groups, files;
        DuplicateLimits expected;
    };
    // A minimum size of 0 becomes 1 MiB and other sizes pass unchanged. Groups are held to 1
    // through 1000 and files per group to 2 through 400, so {7, 5000, 1000} becomes {7, 1000,
    // 400}.
    const Case cases[] = {
        {0, 0, 0, {1024 * 1024, 1, 2}},   {1, 1, 1, {1, 1, 2}},          {5, 2, 2, {5, 2, 2}},
        {7, 5000, 1000, {7, 1000, 400}}, {9, 1000, 400, {9, 1000, 400}},
    };
    for (const Case& c : cases) {
        const DuplicateLimits limits = clampDuplicateLimits(c.minSize, c.groups, c.files);
        EXPECT_EQ(limits.minSize, c.expected.minSize);
        EXPECT_EQ(limits.maxGroups, c.expected.maxGroups);
        EXPECT_EQ(limits.maxFilesPerGroup, c.expected.maxFilesPerGroup);
    }
}

TEST(FindDuplicates, GroupAndFileLimitsCutTheResult) {
    ScanTree tree;
    for (int i = 0; i < 3; ++i) tree.file("triple-" + std::to_string(i), patternBytes(500, 1));
    tree.file("pair-a", patternBytes(600, 2));
    tree.file("pair-b", patternBytes(600, 2));
    tree.file("other-a", patternBytes(700, 3));
    tree.file("other-b", patternBytes(700, 3));
    tree.install();

    // A limit of 0 groups is raised to 1, and 5000 is lowered to 1000, which is still more than
    // the three groups present.
    EXPECT_EQ(scan(1, 0).size(), 1u);
    EXPECT_EQ(duplicateScan().groupsFound.load(), 1u);
    EXPECT_EQ(scan(1, 5000).size(), 3u);
    // Both 0 and 1 are raised to 2 listed files. The limit shortens only the list: fileCount and
    // totalBytes still cover all three copies, 3 x 500 = 1500.
    for (const uint32_t files : {0u, 1u}) {
        const std::vector<DuplicateGroup> groups = scan(1, 1000, files);
        ASSERT_EQ(groups.size(), 3u);
        EXPECT_EQ(groups[0].fileCount, 3u);  // 500 x 2 reclaimable: first
        EXPECT_EQ(groups[0].files.size(), 2u);
        EXPECT_EQ(groups[0].totalBytes, 1500u);
    }
}

// More equal samples than one batch reads together: copies in different
// batches still meet.
TEST(FindDuplicates, CopiesInDifferentBatchesMeet) {
    ScanTree tree;
    const std::string content = patternBytes(3 * sampleBytes, 11);
    auto name = [](size_t i) {
        std::string text(1, 'f');
        return text.append(std::to_string(i));
    };
    for (size_t i = 0; i < contentBatchFiles + 2; ++i) {
        std::string bytes = content;
        // The first and last files keep the shared content and lie more than a batch apart. Each
        // file between them has a different byte changed, just past the first sample, so no two of
        // those are equal either.
        if (i != 0 && i != contentBatchFiles + 1) bytes[sampleBytes + i] ^= 1;
        tree.file(name(i), bytes);
    }
    tree.install();
    const std::vector<DuplicateGroup> groups = scan();
    ASSERT_EQ(groups.size(), 1u);
    EXPECT_EQ(pathsOf(groups[0]),
              (std::vector<std::u16string>{tree.path(name(0)), tree.path(name(contentBatchFiles + 1))}));
}

TEST(FindDuplicates, FiveHundredCopiesListFourHundred) {
    ScanTree tree;
    for (int i = 0; i < 500; ++i) tree.file("copy-" + std::to_string(i), "same bytes");
    tree.install();
    // The requested 1000 files are clamped to 400. The list keeps the first 400 in index order, so
    // it ends at copy-399, while fileCount still reports 500.
    const std::vector<DuplicateGroup> groups = scan(1, 1000, 1000);
    ASSERT_EQ(groups.size(), 1u);
    EXPECT_EQ(groups[0].fileCount, 500u);
    EXPECT_EQ(groups[0].files.size(), 400u);
    EXPECT_EQ(groups[0].files.back().path, tree.path("copy-399"));
}

// Each pool's first thread start is a moment between two stages; the test
// changes one of three copies there.
std::function<void()> betweenStages;
// Number of the pool, counted from 1, before which betweenStages runs. The counter is raised
// before it is compared, so 0 matches no pool.
int changeAtPool = 0;
int poolsStarted = 0;

// Thread index 0 marks the start of a new pool. The change runs on the calling thread before that
// pool's first thread exists, so its workers see the file already changed. With changeAtPool 2,
// the first pool raises the count to 1 and passes, and the second reaches 2 and triggers the
// change.
std::thread startChanging(std::function<void()> body, size_t threadIndex) {
    if (threadIndex == 0 && ++poolsStarted == changeAtPool) betweenStages();
    return std::thread(std::move(body));
}

TEST(FindDuplicates, FilesThatChangeBetweenStagesDropOut) {
    namespace fs = std::filesystem;
    const std::string content = patternBytes(3 * sampleBytes, 9);
    struct Case {
        const char* what;
        int pool;  // 1 attributes, 2 sample hashes, 3 content hashes
        std::function<void(ScanTree&)> change;
    };
    const Case cases[] = {
        {"deleted before sampling", 2, [](ScanTree& t) { t.tree.remove("c"); }},
        {"shrunk before sampling", 2, [](ScanTree& t) { fs::resize_file(t.tree.nativePath("c"), 1000); }},
        {"grown before hashing", 3, [&](ScanTree& t) { t.tree.writeFile("c", content + "more"); }},
        {"deleted before hashing", 3, [](ScanTree& t) { t.tree.remove("c"); }},
        {"changed before hashing", 3,
         [&](ScanTree& t) {
             // The size stays the same and the changed byte lies in the middle third, outside both
             // samples, so only the content hash can tell this file from the others.
             std::string other = content;
             other[sampleBytes + 5] ^= 1;
             t.tree.writeFile("c", other);
         }},
    };
    for (const Case& c : cases) {
        ScanTree tree;
        tree.file("a", content);
        tree.file("b", content);
        tree.file("c", content);
        // A record with no file behind it and a folder record enter the scan as well, and neither
        // may disturb the group of a and b.
        tree.missing("never-there");
        tree.folder("folder");
        tree.install();
        // The closure refers to this round's tree and case, so it may run only while both are
        // alive.
        betweenStages = [&] { c.change(tree); };
        changeAtPool = c.pool;
        poolsStarted = 0;
        setThreadStarterForTesting(startChanging);
        const std::vector<DuplicateGroup> groups = scan();
        // Restored before the assertions, because a failing ASSERT returns at once and would leave
        // later scans calling a closure over a destroyed tree.
        setThreadStarterForTesting(nullptr);
        ASSERT_EQ(groups.size(), 1u) << c.what;
        EXPECT_EQ(pathsOf(groups[0]), (std::vector<std::u16string>{tree.path("a"), tree.path("b")})) << c.what;
    }
}

TEST(FindDuplicates, CopyLockedByAnotherProgramDropsOut) {
    ScanTree tree;
    const std::string content = patternBytes(5000, 4);
    tree.file("a", content);
    tree.file("b", content);
    tree.file("c", content);
    tree.install();
    // The lock must be held for the whole scan, so the object stays in scope until the end of the
    // test. The two unlocked copies still have to form a group.
    const LockedFile locked(tree.tree.nativePath("c"));
    if (!locked.active()) GTEST_SKIP() << "no exclusive file locks on this platform";
    const std::vector<DuplicateGroup> groups = scan();
    ASSERT_EQ(groups.size(), 1u);
    EXPECT_EQ(pathsOf(groups[0]), (std::vector<std::u16string>{tree.path("a"), tree.path("b")}));
}

}  // namespace
