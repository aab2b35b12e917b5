// Builds a store entry by entry in index order, for whole-index builds (an
// indexer's records, a cache file read in blocks), without a record per
// entry. Consecutive entries mostly share their folder, or most of it, so a
// folder path is interned from where it parts from the previous one rather
// than level by level from the root; folders get the same node numbers as
// interning every path in full would give.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "engine/index/installed_index.h"

class StoreBuilder {
public:
    // Appends to what store holds; finishStore makes it searchable.
    explicit StoreBuilder(InstalledIndex& store) : store_(store) {}

    // Room for entries more entries and nameUnits more name units.
    void reserve(size_t entries, size_t nameUnits);
    // The record's path is split at its last backslash into folder and name.
    void add(const FileRecord& record);

private:
    uint32_t folderOf(std::u16string_view folderPath);
    uint32_t extensionOf(std::u16string_view extension);

    InstalledIndex& store_;
    // The previous folder path and, for each of its parts, where it ends in
    // the text and its node.
    std::u16string lastFolder_;
    std::vector<std::pair<size_t, uint32_t>> lastParts_;
    std::u16string lastExtension_;
    uint32_t lastExtensionId_ = 0;
    std::u16string key_;
};

// Gives back the arenas' growth slack and builds the look-up tables of
// entries added by a StoreBuilder.
void finishStore(InstalledIndex& store);
