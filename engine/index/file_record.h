// One indexed entry (FileRecord), one folder of the directory map
// (DirectoryEntry), and the unit that indexers build, the cache stores and the
// engine installs (FileIndex).
#pragma once

#include <cstdint>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

// splitmix64 finaliser: file references are sequential, so std::hash's
// identity would cluster buckets.
struct ReferenceHash {
    size_t operator()(uint64_t value) const noexcept {
        value ^= value >> 30;
        value *= 0xBF58476D1CE4E5B9ULL;
        value ^= value >> 27;
        value *= 0x94D049BB133111EBULL;
        value ^= value >> 31;
        return static_cast<size_t>(value);
    }
};

template <typename Value>
using ReferenceMap = std::unordered_map<uint64_t, Value, ReferenceHash>;
using ReferenceSet = std::unordered_set<uint64_t, ReferenceHash>;

struct FileRecord {
    uint64_t fileReference = 0;
    uint64_t parentReference = 0;
    std::u16string path;
    std::u16string extension;
    bool isDirectory = false;
    uint8_t category = 0;
    uint64_t size = 0;
    int64_t createdUnix = 0;
    int64_t modifiedUnix = 0;
    int64_t changedUnix = 0;
};

struct DirectoryEntry {
    uint64_t parentReference = 0;
    std::u16string name;
    bool isDirectory = false;
};

struct FileIndex {
    std::vector<FileRecord> records;
    ReferenceMap<DirectoryEntry> directories;
    uint64_t rootReference = 0;
    std::u16string rootPath;
    // The request and the journal position; they travel into the cache file.
    uint64_t journalId = 0;
    int64_t nextUsn = 0;
    bool liveCapable = false;
    bool includeDirectories = false;
    bool allDrives = false;
    std::u16string driveLetter;
    // Names the walk left out because a path cannot carry them (their subtrees
    // are not counted); told after indexing, never cached.
    size_t namesLeftOut = 0;
};
