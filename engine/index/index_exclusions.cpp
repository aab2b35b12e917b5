/*
 * Parses exclusion patterns, holds the list in force and tests names, paths and folder nodes
 * against it. The list is shared through a pointer guarded by a mutex, and the list behind it is
 * not modified once set. Paths are tested whole, or part by part against the name patterns.
 * ExcludedFolders gives the same kind of answer for tree nodes, remembering each verdict so that a
 * folder's descendants can reuse it.
 */
#include "engine/index/index_exclusions.h"

#include <algorithm>
#include <mutex>

#include "base/utf_text.h"
#include "base/white_space.h"
#include "engine/index/folder_match.h"
#include "engine/search/name_matching.h"
#include "platform/case_compare.h"

namespace {

struct CurrentExclusions {
    std::mutex lock;
    std::shared_ptr<const ExclusionList> list;
};

CurrentExclusions& currentExclusions() {
    static CurrentExclusions current;
    return current;
}

bool nameMatches(std::u16string_view name, const std::u16string& pattern) {
    if (pattern.find_first_of(u"*?") != std::u16string::npos) return wildcardMatch(name, pattern);
    return equalsIgnoreCase(name, pattern);
}

// path is pattern or lies below it.
bool atOrBelow(std::u16string_view path, std::u16string_view pattern) {
    // C:\Backup covers C:\Backup\x but not C:\Backup2. The prefix test comes first, so the index
    // is reached only when path is longer than pattern.
    return startsWithIgnoreCase(path, pattern) && (path.size() == pattern.size() || path[pattern.size()] == u'\\');
}

}  // namespace

ExclusionList parseExclusions(std::string_view utf8Text) {
    ExclusionList list;
    const std::u16string text = utf8ToWide(utf8Text);
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find(u'\n', start);
        if (end == std::u16string::npos) end = text.size();
        std::u16string line(trimWhiteSpace(std::u16string_view(text).substr(start, end - start)));
        start = end + 1;
        if (line.empty() || line[0] == u'#') continue;
        std::replace(line.begin(), line.end(), u'/', u'\\');
        // Slashes were turned into backslashes above, so a/b counts as a path too.
        if (line.find(u'\\') == std::u16string::npos) {
            list.names.push_back(std::move(line));
            continue;
        }
        while (line.size() > 1 && line.back() == u'\\') line.pop_back();
        list.paths.push_back(std::move(line));
    }
    return list;
}

bool excludesName(const ExclusionList& list, std::u16string_view name) {
    return std::any_of(list.names.begin(), list.names.end(),
                       [&](const std::u16string& pattern) { return nameMatches(name, pattern); });
}

bool isListedPath(const ExclusionList& list, std::u16string_view path) {
    return std::any_of(list.paths.begin(), list.paths.end(),
                       [&](const std::u16string& listed) { return equalsIgnoreCase(path, listed); });
}

bool excludesPath(const ExclusionList& list, std::u16string_view path) {
    for (const std::u16string& pattern : list.paths) {
        if (atOrBelow(path, pattern)) return true;
    }
    if (list.names.empty()) return false;
    for (const std::u16string_view part : pathParts(path)) {
        if (!part.empty() && excludesName(list, part)) return true;
    }
    return false;
}

std::shared_ptr<const ExclusionList> indexExclusions() {
    CurrentExclusions& current = currentExclusions();
    std::lock_guard guard(current.lock);
    // The returned pointer keeps its list alive for the caller even if another list is set
    // meanwhile.
    return current.list;
}

void setIndexExclusions(ExclusionList list) {
    // The new list is built before the lock is taken, and an empty one is stored as null.
    auto shared = list.empty() ? nullptr : std::make_shared<const ExclusionList>(std::move(list));
    CurrentExclusions& current = currentExclusions();
    std::lock_guard guard(current.lock);
    current.list = std::move(shared);
}

ExcludedFolders::ExcludedFolders(const ExclusionList& list) : list_(list) {
    // These views point into the list's strings and list_ is a reference, so the list must outlive
    // this object unchanged.
    for (const std::u16string& path : list.paths) pathParts_.push_back(pathParts(path));
}

bool ExcludedFolders::excludes(const FolderTree& tree, uint32_t node) {
    if (node == 0) return false;
    // Nodes added since the last call start as unknown; earlier verdicts stay, even if a node has
    // been renamed or moved.
    if (verdict_.size() < tree.parent.size()) verdict_.resize(tree.parent.size(), 0);
    // Decided from the nearest ancestor already decided, top down.
    chain_.clear();
    for (uint32_t at = node; at != 0 && verdict_[at] == 0; at = tree.parent[at]) chain_.push_back(at);
    // The chain runs from node upwards, so going backwards settles each parent before its child.
    for (size_t k = chain_.size(); k-- > 0;) {
        const uint32_t at = chain_[k];
        const uint32_t parent = tree.parent[at];
        bool out = parent != 0 && verdict_[parent] == 2;
        out = out || (!tree.name[at].empty() && excludesName(list_, tree.name[at]));
        for (size_t p = 0; !out && p < pathParts_.size(); ++p) {
            // Comparing lengths first spares the walk up the tree for most unequal paths.
            out = tree.pathLength[at] == list_.paths[p].size() && folderIsPath(tree, at, pathParts_[p]);
        }
        verdict_[at] = out ? 2 : 1;
    }
    return verdict_[node] == 2;
}
