// A plain model of a drive's tree for randomized tests: every item by
// reference with its parent, name and kind, and full paths built from those
// alone. Random changes (creates, renames including case-only ones, moves
// across folders, deletes of files and subtrees, reused references) are
// drawn from the model's current state and applied to it, so a test can
// apply the same change to the engine and compare the two afterwards.
//
// Sibling names stay unique ignoring case, as on NTFS.
#pragma once

#include <cstdint>
#include <random>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "engine/index/file_record.h"

struct ModelItem {
    uint64_t parent = 0;
    std::u16string name;
    bool isDirectory = false;
};

struct ModelChange {
    enum Kind { create, rename, remove, replace };
    Kind kind = create;
    uint64_t reference = 0;
    ModelItem before;  // rename, remove, replace: what the item was
    ModelItem after;   // create, rename, replace: what it is now
    // remove, replace of a folder: what went with it, children before parents.
    std::vector<std::pair<uint64_t, ModelItem>> below;
};

// A full path, its kind and the parent's reference, for comparisons.
struct ModelEntry {
    uint64_t reference = 0;
    uint64_t parent = 0;
    std::u16string path;
    bool isDirectory = false;
    bool operator<(const ModelEntry& other) const { return reference < other.reference; }
    bool operator==(const ModelEntry& other) const = default;
};

class ModelTree;

// The tree as the MFT indexer hands it over: every item in the directory map,
// the records (folders too when includeDirectories) in reference order.
FileIndex indexOf(const ModelTree& model, bool includeDirectories);

// A path's hash, so that comparing 50,000 paths after every change stays quick.
inline uint64_t pathPrint(std::u16string_view path) {
    uint64_t hash = 0xCBF29CE484222325ULL;
    for (const char16_t unit : path) hash = (hash ^ unit) * 0x100000001B3ULL;
    return hash;
}

class ModelTree {
public:
    ModelTree(uint64_t rootReference, std::u16string rootPath, uint64_t seed);

    // Adds items at random places until the tree holds count of them.
    void grow(size_t count);
    // One random change, already applied to the model.
    ModelChange randomChange();

    std::u16string pathOf(uint64_t reference) const;
    // Every item but the root, by reference.
    std::vector<ModelEntry> entries() const;
    // The same in no order, each path in a buffer the next one reuses.
    template <typename Each>
    void forEachEntry(Each each) const;
    const ModelItem& item(uint64_t reference) const { return items_[reference]; }
    // The items below folder, children before their parents (the order in
    // which a journal reports their deletes).
    std::vector<uint64_t> below(uint64_t folder) const;
    uint64_t root() const { return root_; }
    std::mt19937_64& random() { return random_; }

private:
    void add(uint64_t reference, const ModelItem& item);
    void unlink(uint64_t reference);  // from its folder's children
    void erase(uint64_t reference);
    void eraseSubtree(uint64_t reference);
    uint64_t pickFolder();
    uint64_t pickItem();
    std::u16string freshName(uint64_t folder, bool isDirectory);
    bool nameTaken(uint64_t folder, const std::u16string& name, uint64_t except) const;
    bool inside(uint64_t item, uint64_t folder) const;

    // The folders' paths, parents before children.
    std::vector<std::pair<uint64_t, std::u16string>> folderPaths() const;

    uint64_t root_;
    std::u16string rootPath_;
    uint64_t nextReference_;
    std::mt19937_64 random_;
    // By reference: references are numbered densely from the root's on.
    std::vector<ModelItem> items_;
    std::vector<std::vector<uint64_t>> children_;
    // For picking at random: every item but the root, and every folder.
    std::vector<uint64_t> all_;
    std::unordered_map<uint64_t, size_t> allAt_;
    std::vector<uint64_t> folders_;
    std::unordered_map<uint64_t, size_t> folderAt_;
};

template <typename Each>
void ModelTree::forEachEntry(Each each) const {
    std::u16string path;
    for (const auto& [folder, base] : folderPaths()) {
        for (const uint64_t child : children_[folder]) {
            const ModelItem& item = items_[child];
            path = base;
            if (!path.empty() && path.back() != u'\\') path.push_back(u'\\');
            path += item.name;
            each(child, item, std::u16string_view(path));
        }
    }
}
