// The duplicate finder: which files of at least a given size have identical
// contents. A scan narrows the candidates in four stages, each dearer per
// file than the one before and applied only to what that one left:
//   1. attributes: the size of every indexed file (worker pool);
//   2. sample hash: size, first and last 64 KiB (worker pool, file_hashes.h);
//   3. content hash: FNV-1a of every byte (worker pool);
//   4. byte comparison inside each content class (calling thread).
// findDuplicates (find_duplicates.h) runs them over a copy of the index's
// records; duplicate_json.h writes the groups and status texts; the three
// exports live in duplicate_exports.cpp. DuplicateScan is the process-wide
// state they share: one scan at a time, a cancel flag, progress counters.
#pragma once

#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

struct DuplicateScan {
    std::atomic<bool> running{false};
    // Read by every worker before each item and by the scan between steps.
    std::atomic<bool> cancelRequested{false};
    std::atomic<uint64_t> scannedFiles{0};
    // Grows as stages are entered, so scanned/total may fall during a scan.
    std::atomic<uint64_t> totalFiles{0};
    std::atomic<uint64_t> groupsFound{0};
};

// Created on first use and never destroyed, like the engine state.
DuplicateScan& duplicateScan();

inline bool duplicateScanCancelled() { return duplicateScan().cancelRequested.load(std::memory_order_relaxed); }

struct DuplicateFile {
    std::u16string name;
    std::u16string path;
    uint64_t size = 0;  // as the file system reported it when the scan began
    int64_t createdUnix = 0;
    int64_t modifiedUnix = 0;
};

struct DuplicateGroup {
    std::string groupId;
    uint64_t size = 0;
    uint64_t totalBytes = 0;
    uint32_t fileCount = 0;            // every file found with these contents
    std::vector<DuplicateFile> files;  // the first of them, up to the file limit
};
