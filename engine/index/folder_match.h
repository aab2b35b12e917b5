// Whether a folder node of the tree is a given path, compared part by part
// ignoring case, without building the node's path.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

#include "engine/index/folder_tree.h"

// The parts of a path between its backslashes ("C:\a" gives "C:" and "a").
std::vector<std::u16string_view> pathParts(std::u16string_view path);

// Whether node's path is exactly parts (node 0 is no folder).
bool folderIsPath(const FolderTree& tree, uint32_t node, const std::vector<std::u16string_view>& parts);
