#include "engine/duplicates/file_hashes.h"

#include <gtest/gtest.h>

#include "tests/duplicates/scan_tree.h"

namespace {

uint64_t fnvOf(std::string_view text, uint64_t start = fnvOffsetBasis) {
    return fnv1a(start, reinterpret_cast<const unsigned char*>(text.data()), text.size());
}

TEST(FileHashes, Fnv1aMatchesPublishedValues) {
    EXPECT_EQ(fnvOf(""), 0xCBF29CE484222325ULL);
    EXPECT_EQ(fnvOf("a"), 0xAF63DC4C8601EC8CULL);
    EXPECT_EQ(fnvOf("foobar"), 0x85944171F73967E8ULL);
    // The unrolled path and the byte path agree, whatever the split.
    const std::string long_ = patternBytes(1000, 3);
    EXPECT_EQ(fnvOf(long_), fnvOf(long_.substr(3), fnvOf(long_.substr(0, 3))));
}

// The sample is the size (8 bytes, low first), the first 64 KiB and the last
// 64 KiB; between 64 KiB and 128 KiB the two windows overlap and the shared
// bytes count twice.
TEST(FileHashes, SampleHashCoversSizeHeadAndTail) {
    for (const size_t size : {size_t{10}, sampleBytes, sampleBytes + 1, 2 * sampleBytes - 1, 3 * sampleBytes}) {
        ScanTree tree;
        const std::string content = patternBytes(size, 7);
        tree.file("f.bin", content);
        std::string expected;
        for (int i = 0; i < 8; ++i) expected.push_back(static_cast<char>(static_cast<uint64_t>(size) >> (8 * i)));
        expected += content.substr(0, std::min(size, sampleBytes));
        if (size > sampleBytes) expected += content.substr(size - sampleBytes);
        uint64_t hash = 0;
        ASSERT_TRUE(sampleHash({u"f.bin", tree.path("f.bin"), size, 0, 0}, hash)) << size;
        EXPECT_EQ(hash, fnvOf(expected)) << size;
    }
}

TEST(FileHashes, ContentHashAndComparisonReadEveryByte) {
    ScanTree tree;
    const std::string content = patternBytes(blockBytes + 12345, 1);
    std::string middle = content;
    middle[blockBytes / 2] ^= 1;
    tree.file("a", content);
    tree.file("b", content);
    tree.file("c", middle);
    tree.file("d", content.substr(0, blockBytes));

    uint64_t hash = 0;
    ASSERT_TRUE(contentHash({u"a", tree.path("a"), content.size(), 0, 0}, hash));
    EXPECT_EQ(hash, fnvOf(content));
    EXPECT_TRUE(sameContent(tree.path("a"), tree.path("b")));
    EXPECT_FALSE(sameContent(tree.path("a"), tree.path("c")));
    EXPECT_FALSE(sameContent(tree.path("a"), tree.path("d")));
    EXPECT_FALSE(sameContent(tree.path("a"), tree.path("gone")));
}

// Files read side by side: equal files share the hash of their bytes; in a
// whole class a file equal to no other stops early and keeps none, in part of
// a larger class it keeps its own.
TEST(FileHashes, BatchHashesEqualFilesOnceAndDropsLoners) {
    ScanTree tree;
    const std::string content = patternBytes(2 * blockBytes + 100, 5);
    std::string middle = content;
    middle[blockBytes + 7] ^= 1;
    tree.file("a", content);
    tree.file("odd", middle);
    tree.file("b", content);
    tree.file("short", content.substr(0, blockBytes));
    std::vector<DuplicateFile> files;
    for (const char* name : {"a", "odd", "b", "short", "gone"}) {
        files.push_back({u"x", tree.path(name), content.size(), 0, 0});
    }
    for (const bool wholeClass : {true, false}) {
        ParallelHashes out{std::vector<uint64_t>(files.size()), std::vector<char>(files.size())};
        contentHashBatch(files, 0, files.size(), wholeClass, out);
        EXPECT_EQ(out.succeeded, (std::vector<char>{1, !wholeClass, 1, !wholeClass, 0})) << wholeClass;
        EXPECT_EQ(out.hashes[0], fnvOf(content));
        EXPECT_EQ(out.hashes[2], fnvOf(content));
        if (!wholeClass) {
            EXPECT_EQ(out.hashes[1], fnvOf(middle));
            EXPECT_EQ(out.hashes[3], fnvOf(content.substr(0, blockBytes)));
        }
    }
}

// A file that shrank below the size taken earlier, or vanished, drops out.
TEST(FileHashes, ShrunkOrMissingFilesFail) {
    ScanTree tree;
    tree.file("small", patternBytes(100, 2));
    uint64_t hash = 0;
    EXPECT_FALSE(sampleHash({u"small", tree.path("small"), 200, 0, 0}, hash));
    EXPECT_FALSE(sampleHash({u"small", tree.path("small"), 3 * sampleBytes, 0, 0}, hash));
    EXPECT_FALSE(sampleHash({u"gone", tree.path("gone"), 100, 0, 0}, hash));
    EXPECT_FALSE(contentHash({u"gone", tree.path("gone"), 100, 0, 0}, hash));
    // A folder is no file to read.
    tree.folder("dir");
    EXPECT_FALSE(contentHash({u"dir", tree.path("dir"), 100, 0, 0}, hash));
}

}  // namespace
