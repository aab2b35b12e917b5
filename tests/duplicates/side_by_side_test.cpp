// Content hashes taken side by side (several runs in one loop, several
// classes read by one thread) equal FNV-1a of each file alone.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "engine/duplicates/file_hashes.h"
#include "engine/duplicates/find_duplicates.h"
#include "tests/duplicates/scan_tree.h"

namespace {

uint64_t fnvOf(const std::string& bytes) {
    return fnv1a(fnvOffsetBasis, reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size());
}

TEST(SideBySide, RunsOfAnyLengthsHashAsAlone) {
    // Empty runs, lengths on either side of 8 and much longer ones are mixed, so runs in one call
    // end at different points.
    const size_t lengths[] = {0, 1, 7, 8, 9, 100, 1000, 4096, 17};
    for (size_t runs = 1; runs <= std::size(lengths); ++runs) {
        std::vector<std::string> texts;
        std::vector<uint64_t> hashes;
        for (size_t r = 0; r < runs; ++r) {
            // Adding runs shifts the starting point in the table: two runs take lengths 7 and 8,
            // and nine runs take every length once.
            texts.push_back(patternBytes(lengths[(r + runs) % std::size(lengths)], static_cast<uint32_t>(r)));
            hashes.push_back(fnvOffsetBasis + r);  // continued from different values
        }
        // Pointers are collected only after hashes and texts are complete, since a later push_back
        // could move their elements.
        std::vector<uint64_t*> at;
        std::vector<const unsigned char*> bytes;
        std::vector<size_t> counts;
        for (size_t r = 0; r < runs; ++r) {
            at.push_back(&hashes[r]);
            bytes.push_back(reinterpret_cast<const unsigned char*>(texts[r].data()));
            counts.push_back(texts[r].size());
        }
        fnv1aSideBySide(at.data(), bytes.data(), counts.data(), runs);
        for (size_t r = 0; r < runs; ++r) {
            EXPECT_EQ(hashes[r], fnv1a(fnvOffsetBasis + r, bytes[r], counts[r])) << runs << " runs, run " << r;
        }
    }
}

// Many small classes share a reader thread; a few files span several blocks.
TEST(SideBySide, GroupsOfManyClassesCarryEachFilesOwnHash) {
    ScanTree tree;
    std::map<uint64_t, std::string> contents;
    for (uint32_t pair = 0; pair < 14; ++pair) {
        // Pairs 0, 5 and 10 are larger than one block; the others run from 4000 to 16000 bytes.
        // The size also serves as the key for finding a group's content again.
        const size_t size = pair % 5 == 0 ? blockBytes + 1000 * (pair + 1) : 3000 + 1000 * pair;
        contents[size] = patternBytes(size, pair);
        tree.file("a" + std::to_string(pair), contents[size]);
        tree.file("b" + std::to_string(pair), contents[size]);
        tree.file("c" + std::to_string(pair), patternBytes(size, pair + 100));  // same size, other bytes
    }
    tree.install();
    duplicateScan().cancelRequested = false;
    const std::vector<DuplicateGroup> groups = findDuplicates(clampDuplicateLimits(1, 1000, 400));
    ASSERT_EQ(groups.size(), contents.size());
    for (const DuplicateGroup& group : groups) {
        EXPECT_EQ(group.fileCount, 2u);
        // The first 33 characters are size, dash and content hash. The sequence number is cut off
        // because it depends on the group, not on its content.
        EXPECT_EQ(group.groupId.substr(0, 33), duplicateGroupId(group.size, fnvOf(contents[group.size]), 0).substr(0, 33));
    }
}

}  // namespace
