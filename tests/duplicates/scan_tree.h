// A temp tree whose entries become the installed index, in the order they
// were made, for duplicate scans.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "engine/duplicates/duplicate_scan.h"
#include "tests/support/temp_tree.h"

// size bytes of a fixed pseudo-random pattern; equal seeds give equal bytes.
std::string patternBytes(size_t size, uint32_t seed);

class ScanTree {
public:
    ScanTree() = default;
    ~ScanTree();  // empties the index again

    void file(std::string_view relative, const std::string& content);
    void folder(std::string_view relative);
    // A record for a path that is not on disk.
    void missing(std::string_view relative);
    // Installs the records and marks the index ready.
    void install();

    std::u16string path(std::string_view relative) const { return tree.enginePath(relative); }
    TempTree tree;

private:
    struct Entry {
        std::string relative;
        bool isDirectory;
    };
    std::vector<Entry> entries_;
};

// The paths of a group's listed files.
std::vector<std::u16string> pathsOf(const DuplicateGroup& group);
