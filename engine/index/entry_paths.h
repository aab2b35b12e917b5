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
        out.clear();
        const uint32_t node = index_.folder[position];
        if (node != 0) {
            folderPath(node);
            out.append(arena_, start_[node], length_[node]);
            out.push_back(u'\\');
        }
        out.append(nameAt(index_, position));
    }

    // The folder node's path; valid until the next call.
    std::u16string_view folderText(uint32_t node) {
        if (node == 0) return {};
        folderPath(node);
        return {arena_.data() + start_[node], length_[node]};
    }

private:
    static constexpr uint32_t unknown = UINT32_MAX;

    void folderPath(uint32_t node) {
        if (start_[node] != unknown) return;
        if (length_.empty()) length_.resize(start_.size());
        const uint32_t parent = index_.folders.parent[node];
        if (parent != 0) folderPath(parent);
        const auto start = static_cast<uint32_t>(arena_.size());
        if (parent != 0) {
            // The parent's text lies before the end: grow first, then copy it
            // into the new room (the two never overlap).
            const uint32_t length = length_[parent];
            arena_.resize(start + length);
            std::copy_n(arena_.data() + start_[parent], length, arena_.data() + start);
            arena_.push_back(u'\\');
        }
        arena_.append(index_.folders.name[node]);
        start_[node] = start;
        length_[node] = static_cast<uint32_t>(arena_.size() - start);
    }

    const InstalledIndex& index_;
    std::vector<uint32_t> start_;
    std::vector<uint32_t> length_;
    std::u16string arena_;
};
