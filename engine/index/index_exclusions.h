// What the user never wants in the index: folders (with everything below
// them) and names, one pattern a line of exclusions.txt in the cache folder.
// A pattern with a backslash or slash is a full path (C:\Backup: that entry
// and all below it); any other is a name, * and ? allowed (node_modules,
// .git, $Recycle.Bin, *.tmp), matched against every part of a path, so a
// folder of that name drops out with its subtree. Letter case is ignored.
//
// Every entry reaches the index through the store builder (indexers, cache
// loads) or upsertRecord (live updates); both ask the list in force, which
// every start and load reads afresh (setIndexExclusions).
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/index/folder_tree.h"

struct ExclusionList {
    std::vector<std::u16string> names;  // may hold * and ?
    std::vector<std::u16string> paths;  // backslashes, no separator at the end
    bool empty() const { return names.empty() && paths.empty(); }
};

// One pattern a line; blank lines and lines starting with # are skipped.
ExclusionList parseExclusions(std::string_view utf8Text);

bool excludesName(const ExclusionList& list, std::u16string_view name);
// Whether path is one of the listed paths itself.
bool isListedPath(const ExclusionList& list, std::u16string_view path);
// Whether the entry at path is left out: a part of it is an excluded name,
// or it is an excluded path or lies below one.
bool excludesPath(const ExclusionList& list, std::u16string_view path);

// The list in force, null when it is empty.
std::shared_ptr<const ExclusionList> indexExclusions();
void setIndexExclusions(ExclusionList list);

// Which folder nodes of a tree being built are left out, each decided once.
class ExcludedFolders {
public:
    explicit ExcludedFolders(const ExclusionList& list);
    bool excludes(const FolderTree& tree, uint32_t node);

private:
    const ExclusionList& list_;
    std::vector<std::vector<std::u16string_view>> pathParts_;
    std::vector<uint8_t> verdict_;  // by node: 0 unknown, 1 kept, 2 left out
    std::vector<uint32_t> chain_;
};
