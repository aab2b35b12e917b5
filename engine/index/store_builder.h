// Builds a store entry by entry in index order, for whole-index builds (an
// indexer's records, a cache file read in blocks), without a record per
// entry. Each folder path is looked up whole in a table of the paths seen
// so far (an MFT lists records in no folder order); a new one is added under
// its parent when that was seen, else interned from where it parts from the
// folder interned last. Folders get the node numbers that interning every
// path in full would give.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "engine/index/index_exclusions.h"
#include "engine/index/installed_index.h"

class StoreBuilder {
public:
    // Appends to what store holds; finishStore makes it searchable.
    // Entries the exclusion list in force leaves out are not added.
    explicit StoreBuilder(InstalledIndex& store);

    // Room for entries more entries and nameUnits more name units.
    void reserve(size_t entries, size_t nameUnits);
    // The record's path is split at its last backslash into folder and name.
    void add(const FileRecord& record);

    // For a loader that reads ahead: the key of the record's folder, with its
    // slot of the table asked for; a few records later, prefetchFolderText,
    // and then add(record, key). Each entry then waits on memory once at
    // most, not twice in a row.
    uint64_t folderKey(const FileRecord& record) const;
    void prefetchFolderText(uint64_t key) const;
    void add(const FileRecord& record, uint64_t key);

private:
    uint32_t folderOf(std::u16string_view folderPath, uint64_t hash);
    uint32_t internFolderPath(std::u16string_view folderPath);
    // The node of a folder path seen before, or 0.
    uint32_t seenNode(uint64_t hash, std::u16string_view folderPath) const;
    uint32_t extensionOf(std::u16string_view extension);

    // A folder path seen before: where its text lies in seenText_ and its node.
    struct SeenFolder {
        uint64_t hash = 0;
        size_t start = 0;
        size_t length = 0;
        uint32_t node = 0;  // 0: an empty slot
    };
    void remember(uint64_t hash, std::u16string_view folderPath, uint32_t node);

    InstalledIndex& store_;
    std::shared_ptr<const ExclusionList> exclusions_;
    std::optional<ExcludedFolders> excludedFolders_;
    std::vector<SeenFolder> seen_;
    size_t seenCount_ = 0;
    std::u16string seenText_;
    // The previous entry's folder.
    std::u16string lastFolder_;
    uint32_t lastNode_ = 0;
    // The folder path interned last and, for each of its parts, where it
    // ends in the text and its node.
    std::u16string partsText_;
    std::vector<std::pair<size_t, uint32_t>> lastParts_;
    std::u16string lastExtension_;
    uint32_t lastExtensionId_ = 0;
    std::u16string key_;
};

// Gives back the arenas' growth slack and builds the look-up tables of
// entries added by a StoreBuilder.
void finishStore(InstalledIndex& store);
