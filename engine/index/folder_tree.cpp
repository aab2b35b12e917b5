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

void place(FolderTree& tree, uint32_t node) {
    const size_t mask = tree.slots.size() - 1;
    size_t slot = childHash(tree.parent[node], tree.name[node]) & mask;
    while (tree.slots[slot] != 0) slot = (slot + 1) & mask;
    tree.slots[slot] = node;
}

void grow(FolderTree& tree) {
    tree.slots.assign(tree.slots.empty() ? 1024 : tree.slots.size() * 2, 0);
    for (uint32_t node = 1; node < tree.parent.size(); ++node) place(tree, node);
}

}  // namespace

uint32_t folderChild(FolderTree& tree, uint32_t parent, std::u16string_view name) {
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
    const size_t length = parent == 0 ? name.size() : tree.pathLength[parent] + 1 + name.size();
    tree.pathLength.push_back(static_cast<uint32_t>(length));
    place(tree, node);
    return node;
}

uint32_t internFolder(FolderTree& tree, std::u16string_view folderPath) {
    uint32_t node = 0;
    size_t from = 0;
    for (;;) {
        const size_t cut = folderPath.find(u'\\', from);
        const size_t end = cut == std::u16string_view::npos ? folderPath.size() : cut;
        // The first part hangs under "no folder"; an empty part is a name too.
        node = folderChild(tree, node, folderPath.substr(from, end - from));
        if (cut == std::u16string_view::npos) return node;
        from = cut + 1;
    }
}
