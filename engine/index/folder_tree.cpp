/*
 * Keeps folder paths as a tree of numbered nodes, with a hash table that finds a child by its
 * parent's number and its name. Look-up and creation of a whole path share one walk and differ
 * only in the step taken for each part. New nodes are appended and then placed in the table, which
 * grows beforehand so that probing always meets an empty slot. Moving a folder replaces its table
 * entry and corrects the path lengths below it, while node numbers stay the same.
 */
#include "engine/index/folder_tree.h"

namespace {

uint64_t childHash(uint32_t parent, std::u16string_view name) {
    // FNV-1a over the parent and the units, then a finaliser for the low bits.
    uint64_t hash = 0xCBF29CE484222325ULL ^ parent;
    for (const char16_t unit : name) hash = (hash ^ unit) * 0x100000001B3ULL;
    hash ^= hash >> 29;
    hash *= 0xBF58476D1CE4E5B9ULL;
    return hash ^ (hash >> 32);
}

// The node's parent and name must already be set, since they choose the slot.
void place(FolderTree& tree, uint32_t node) {
    const size_t mask = tree.slots.size() - 1;
    size_t slot = childHash(tree.parent[node], tree.name[node]) & mask;
    while (tree.slots[slot] != 0) slot = (slot + 1) & mask;
    tree.slots[slot] = node;
}

// Empties node's slot, moving later slots of its run back (no tombstones).
void unplace(FolderTree& tree, uint32_t node) {
    const size_t mask = tree.slots.size() - 1;
    size_t gap = childHash(tree.parent[node], tree.name[node]) & mask;
    while (tree.slots[gap] != node) gap = (gap + 1) & mask;
    for (size_t probe = (gap + 1) & mask; tree.slots[probe] != 0; probe = (probe + 1) & mask) {
        const uint32_t moved = tree.slots[probe];
        const size_t wanted = childHash(tree.parent[moved], tree.name[moved]) & mask;
        // An entry may move back only if the gap is not before the slot where its search starts.
        // With gap 5 and probe 7, an entry wanting 5 moves, but one wanting 6 stays, as a search
        // from 6 would never see slot 5. The second case is for a probe that has wrapped round
        // past the end of the table.
        const bool movable = gap <= probe ? (wanted <= gap || wanted > probe) : (wanted <= gap && wanted > probe);
        if (movable) {
            tree.slots[gap] = moved;
            gap = probe;
        }
    }
    tree.slots[gap] = 0;
}

// The node of a folder path, each part's node from step(parent, part); 0
// once a step finds none. The first part hangs under "no folder"; an empty
// part is a name too.
template <typename Step>
uint32_t walkParts(std::u16string_view folderPath, Step step) {
    uint32_t node = 0;
    size_t from = 0;
    for (;;) {
        const size_t cut = folderPath.find(u'\\', from);
        const size_t end = cut == std::u16string_view::npos ? folderPath.size() : cut;
        node = step(node, folderPath.substr(from, end - from));
        if (node == 0 || cut == std::u16string_view::npos) return node;
        from = cut + 1;
    }
}

void grow(FolderTree& tree) {
    // The size stays a power of two, which masking needs; a new mask changes the slots, so all
    // nodes are placed again.
    tree.slots.assign(tree.slots.empty() ? 1024 : tree.slots.size() * 2, 0);
    for (uint32_t node = 1; node < tree.parent.size(); ++node) place(tree, node);
}

}  // namespace

uint32_t findChild(const FolderTree& tree, uint32_t parent, std::u16string_view name) {
    if (tree.slots.empty()) return 0;
    const size_t mask = tree.slots.size() - 1;
    for (size_t slot = childHash(parent, name) & mask;; slot = (slot + 1) & mask) {
        const uint32_t node = tree.slots[slot];
        if (node == 0) return 0;
        // Different children can share a run of slots, so both parent and name are compared.
        if (tree.parent[node] == parent && sameUnits(tree.name[node], name)) return node;
    }
}

uint32_t findFolder(const FolderTree& tree, std::u16string_view folderPath) {
    return walkParts(folderPath, [&](uint32_t parent, std::u16string_view name) { return findChild(tree, parent, name); });
}

bool moveFolder(FolderTree& tree, uint32_t node, uint32_t parent, std::u16string_view name) {
    // Names are compared exactly, so a change of letter case alone can pass, while a move to the
    // present parent and name finds node itself and returns false.
    if (name.find(u'\\') != std::u16string_view::npos || findChild(tree, parent, name) != 0) return false;
    for (uint32_t up = parent; up != 0; up = tree.parent[up]) {
        if (up == node) return false;
    }
    // The slot is found through the old parent and name, so this must come before they change.
    // Children keep their slots, as they hash the parent's number and not its path.
    unplace(tree, node);
    const uint32_t oldLength = tree.pathLength[node];
    tree.parent[node] = parent;
    tree.name[node].assign(name);
    place(tree, node);
    const size_t length = parent == 0 ? name.size() : tree.pathLength[parent] + 1 + name.size();
    // If a path shrinks from 10 units to 7, adding the wrapped shift turns a child's 15 into 12.
    const uint32_t shift = static_cast<uint32_t>(length) - oldLength;  // modulo 2^32: may shorten
    // Which nodes lie below node: one pass, each chain walked only up to a
    // node already judged.
    constexpr uint8_t unknown = 2;
    std::vector<uint8_t> below(tree.parent.size(), unknown);
    below[0] = 0;
    below[node] = 1;
    std::vector<uint32_t> chain;
    for (uint32_t n = 1; n < below.size(); ++n) {
        for (uint32_t up = n; below[up] == unknown; up = tree.parent[up]) chain.push_back(up);
        // The walk stopped at the parent of the last node pushed; an empty chain means n was
        // judged already.
        const uint8_t mark = below[chain.empty() ? n : tree.parent[chain.back()]];
        for (const uint32_t judged : chain) below[judged] = mark;
        chain.clear();
    }
    for (uint32_t n = 1; n < below.size(); ++n) {
        if (below[n] == 1) tree.pathLength[n] += shift;
    }
    return true;
}

uint32_t folderChild(FolderTree& tree, uint32_t parent, std::u16string_view name) {
    // With 1024 slots the table doubles once the node list, node 0 included, has 512 entries.
    if (tree.parent.size() * 2 >= tree.slots.size()) grow(tree);
    const size_t mask = tree.slots.size() - 1;
    for (size_t slot = childHash(parent, name) & mask;; slot = (slot + 1) & mask) {
        const uint32_t node = tree.slots[slot];
        if (node == 0) break;
        if (tree.parent[node] == parent && sameUnits(tree.name[node], name)) return node;
    }
    const auto node = static_cast<uint32_t>(tree.parent.size());
    tree.parent.push_back(parent);
    tree.name.emplace_back(name);
    // "C:" under node 0 has length 2, and "a" below it 2 + 1 + 1 = 4.
    const size_t length = parent == 0 ? name.size() : tree.pathLength[parent] + 1 + name.size();
    tree.pathLength.push_back(static_cast<uint32_t>(length));
    place(tree, node);
    return node;
}

uint32_t internFolder(FolderTree& tree, std::u16string_view folderPath) {
    return walkParts(folderPath, [&](uint32_t parent, std::u16string_view name) { return folderChild(tree, parent, name); });
}
