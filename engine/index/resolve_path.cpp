#include "engine/index/resolve_path.h"

#include <vector>

// Walks up iteratively rather than recursively: a corrupt or hostile chain of
// parent links may be millions long, and must not exhaust the stack.
bool resolvePath(const ReferenceMap<DirectoryEntry>& directories, uint64_t rootReference,
                 const std::u16string& rootPath, uint64_t fileReference, ReferenceMap<std::u16string>& memo,
                 ReferenceSet& visiting, std::u16string& path) {
    std::vector<std::pair<uint64_t, const DirectoryEntry*>> chain;
    std::u16string base;
    bool resolved = false;
    uint64_t current = fileReference;
    for (;;) {
        if (auto found = memo.find(current); found != memo.end()) {
            base = found->second;
            resolved = true;
            break;
        }
        if (current == rootReference) {
            base = rootPath;
            resolved = true;
            break;
        }
        auto entry = directories.find(current);
        if (entry == directories.end()) break;
        if (!visiting.insert(current).second) break;  // a cycle of parent links
        chain.emplace_back(current, &entry->second);
        current = entry->second.parentReference;
    }
    for (const auto& link : chain) visiting.erase(link.first);
    if (!resolved) return false;
    for (auto link = chain.rbegin(); link != chain.rend(); ++link) {
        if (!base.empty() && base.back() != u'\\') base.push_back(u'\\');
        base += link->second->name;
        memo.emplace(link->first, base);
    }
    path = std::move(base);
    return true;
}
