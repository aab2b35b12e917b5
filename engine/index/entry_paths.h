// Full paths of index entries during one pass over them (a search, a
// reconcile). A folder's path is built once and reused for every entry
// inside it; the store itself keeps none.
#pragma once

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "engine/index/installed_index.h"

class EntryPaths {
public:
    explicit EntryPaths(const InstalledIndex& index) : index_(index), start_(index.folders.parent.size(), unknown) {}

    // The entry's path, into out.
    void pathOf(size_t position, std::u16string& out) {
        const uint32_t node = index_.folder[position];
        const std::u16string_view name = nameAt(index_, position);
        if (node == 0) {
            out.assign(name);
            return;
        }
        folderPath(node);
        const uint32_t length = index_.folders.pathLength[node];
        // One resize and two copies: this runs for every record of a scan.
        out.resize(length + 1 + name.size());
        char16_t* to = out.data();
        std::copy_n(arena_.data() + start_[node], length, to);
        to[length] = u'\\';
        std::copy_n(name.data(), name.size(), to + length + 1);
    }

    // Builds the paths of the entries' folders at once, in the order the
    // entries first use them, for a pass that reads nearly every path; then
    // prefetch() can ask for them ahead.
    void buildAll() {
        for (const uint32_t node : index_.folder) {
            if (node != 0) folderPath(node);
        }
    }

    // Asks for the cache lines of the entry's folder path once it is built:
    // the folders of records in a row are far apart in memory.
    void prefetch(size_t position) const {
        if (position >= index_.folder.size()) return;
        const uint32_t node = index_.folder[position];
        if (node == 0 || start_[node] == unknown) return;
        __builtin_prefetch(arena_.data() + start_[node]);
        __builtin_prefetch(arena_.data() + start_[node] + index_.folders.pathLength[node]);
    }

    // The length of the entry's path.
    size_t sizeOf(size_t position) const {
        const uint32_t node = index_.folder[position];
        if (node == 0) return index_.nameLength[position];
        return index_.folders.pathLength[node] + 1 + index_.nameLength[position];
    }

    // The folder node's path; valid until the next call.
    std::u16string_view folderText(uint32_t node) {
        if (node == 0) return {};
        folderPath(node);
        return {arena_.data() + start_[node], index_.folders.pathLength[node]};
    }

private:
    static constexpr uint32_t unknown = UINT32_MAX;

    // Builds the folder's path from its nearest ancestor already built.
    // Only the folders asked for are kept, not every ancestor on the way: a
    // tree of pathological depth then costs its depth, not its depth squared.
    // A loop, as such a tree may also be deeper than a thread's stack allows.
    void folderPath(uint32_t node) {
        if (start_[node] != unknown) return;
        const std::vector<uint32_t>& parents = index_.folders.parent;
        chain_.clear();
        uint32_t built = node;
        for (; built != 0 && start_[built] == unknown; built = parents[built]) chain_.push_back(built);
        const auto start = static_cast<uint32_t>(arena_.size());
        if (built != 0) {
            // The ancestor's text lies before the end: grow first, then copy
            // it into the new room (the two never overlap).
            const uint32_t length = index_.folders.pathLength[built];
            arena_.resize(start + length);
            std::copy_n(arena_.data() + start_[built], length, arena_.data() + start);
        }
        for (auto it = chain_.rbegin(); it != chain_.rend(); ++it) {
            if (parents[*it] != 0) arena_.push_back(u'\\');
            arena_.append(index_.folders.name[*it]);
        }
        start_[node] = start;
    }

    const InstalledIndex& index_;
    std::vector<uint32_t> start_;
    std::u16string arena_;
    std::vector<uint32_t> chain_;
};
