// The folders the index's entries hang under: each folder path once, as a
// node holding its parent node and its own name. Node 0 is "no folder".
// A folder renamed or moved keeps its node (moveFolder), so the entries below
// it change nothing; a node's parent may then be numbered after it.
#pragma once

#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

struct FolderTree {
    std::vector<uint32_t> parent{0};
    std::vector<std::u16string> name{std::u16string()};
    // Units of the node's whole path: a ranked search needs a record's path
    // length for every match, and its text only for the rows it keeps.
    std::vector<uint32_t> pathLength{0};
    // Open addressing on (parent, name), at most half full; 0 is an empty
    // slot, since node 0 is never looked up.
    std::vector<uint32_t> slots;
    // Nodes there were when the tree was last built afresh: renames add
    // nodes, and the tree is rebuilt once they have doubled it.
    size_t builtWith = 0;
};

// Whether two texts hold the same units, compared as bytes (the standard
// comparison of char16_t texts goes unit by unit).
inline bool sameUnits(std::u16string_view a, std::u16string_view b) {
    return a.size() == b.size() && (a.empty() || std::memcmp(a.data(), b.data(), a.size() * sizeof(char16_t)) == 0);
}

// The node of parent's child named name, 0 when the tree has none.
uint32_t findChild(const FolderTree& tree, uint32_t parent, std::u16string_view name);
// The node of a folder path, 0 when the tree has none.
uint32_t findFolder(const FolderTree& tree, std::u16string_view folderPath);

// Gives node a new parent and name in place; the path lengths of the nodes
// below it follow. False, with nothing changed, when parent already has a
// child of that name, when parent lies at or below node, or when name holds
// a backslash (two chains of nodes would then spell one path).
bool moveFolder(FolderTree& tree, uint32_t node, uint32_t parent, std::u16string_view name);

// The node of parent's child named name, created when missing.
uint32_t folderChild(FolderTree& tree, uint32_t parent, std::u16string_view name);

// The node of a folder path (split at backslashes), created when missing.
uint32_t internFolder(FolderTree& tree, std::u16string_view folderPath);
