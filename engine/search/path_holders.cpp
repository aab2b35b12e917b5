#include "engine/search/path_holders.h"

#include <algorithm>

#include "engine/search/search_workers.h"
#include "engine/search/unit_scan.h"
#include "platform/case_compare.h"

namespace {

// Whether window holds text, ignoring case.
bool holdsFolded(std::u16string_view window, std::u16string_view text, const char16_t* table) {
    for (size_t start = 0; start + text.size() <= window.size(); ++start) {
        size_t k = 0;
        while (k < text.size() && table[window[start + k]] == text[k]) ++k;
        if (k == text.size()) return true;
    }
    return false;
}

// For each folder node, whether its path followed by a backslash holds
// text: its parent's does, or an occurrence ends in its own name or the
// backslash after it, so only the parent's last units before them matter.
std::vector<uint8_t> foldersHolding(const FolderTree& tree, const std::u16string& text) {
    const char16_t* table = upperCaseTable();
    constexpr uint8_t unknown = 2;
    std::vector<uint8_t> holds(tree.parent.size(), unknown);
    holds[0] = 0;
    std::vector<uint32_t> chain;
    std::vector<uint32_t> above;
    std::u16string window;
    const size_t before = text.size() - 1;  // units of context the text may need
    for (uint32_t node = 1; node < tree.parent.size(); ++node) {
        chain.clear();
        for (uint32_t up = node; holds[up] == unknown; up = tree.parent[up]) chain.push_back(up);
        for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
            const uint32_t at = *it;
            if (holds[tree.parent[at]] != 0) {
                holds[at] = 1;
                continue;
            }
            // The parent's path and backslash, as far back as the text reaches.
            above.clear();
            size_t length = 0;
            for (uint32_t up = tree.parent[at]; up != 0 && length < before; up = tree.parent[up]) {
                above.push_back(up);
                length += tree.name[up].size() + 1;
            }
            window.clear();
            for (auto name = above.rbegin(); name != above.rend(); ++name) {
                window.append(tree.name[*name]);
                window.push_back(u'\\');
            }
            if (window.size() > before) window.erase(0, window.size() - before);
            window.append(tree.name[at]);
            window.push_back(u'\\');
            holds[at] = holdsFolded(window, text, table) ? 1 : 0;
        }
    }
    return holds;
}

}  // namespace

std::vector<uint32_t> nameHolders(const InstalledIndex& index, const std::u16string& text) {
    return nameHolders(index, std::vector<std::u16string>{text});
}

std::vector<uint32_t> nameHolders(const InstalledIndex& index, const std::vector<std::u16string>& texts) {
    const std::u16string_view column = index.foldedNames;
    size_t longest = 0;
    for (const std::u16string& text : texts) longest = std::max(longest, text.size());
    const size_t stretches = searchChunks(column.size(), searchWorkers(), 1u << 20, 2 * searchWorkers());
    const size_t stretch = std::max((column.size() + stretches - 1) / stretches, longest);
    std::vector<std::vector<uint32_t>> found(stretches);
    runChunks(stretches, searchWorkers(), [&](size_t chunk, size_t) {
        const size_t from = chunk * stretch;
        if (from >= column.size()) return;
        // Each text in turn over the same stretch, which the first one
        // brought into the cache.
        for (const std::u16string& text : texts) {
            const size_t to = std::min(column.size(), from + stretch + text.size() - 1);
            scanUnits(column.substr(from, to - from), text, [&](size_t offset) {
                uint32_t start = 0;
                const uint32_t position = nameOwner(index, from + offset, start);
                if (position == ReferenceTable::none) return offset + 1;
                found[chunk].push_back(position);
                return static_cast<size_t>(start) + index.nameLength[position] - from;
            });
        }
    });
    // A name across two stretches may be found by both, and by several texts.
    std::vector<uint32_t> holders;
    for (const std::vector<uint32_t>& part : found) holders.insert(holders.end(), part.begin(), part.end());
    // Names lie in index order in an arena built in one go; updates can
    // move them.
    if (!std::is_sorted(holders.begin(), holders.end())) std::sort(holders.begin(), holders.end());
    holders.erase(std::unique(holders.begin(), holders.end()), holders.end());
    return holders;
}

std::vector<uint32_t> pathHolders(const InstalledIndex& index, const std::u16string& text) {
    const std::vector<uint8_t> inFolder = foldersHolding(index.folders, text);
    const size_t lastSeparator = text.rfind(u'\\');
    const std::u16string tail = lastSeparator == std::u16string::npos ? text : text.substr(lastSeparator + 1);
    const std::vector<uint32_t> named = tail.empty() ? std::vector<uint32_t>() : nameHolders(index, tail);
    std::vector<uint32_t> holders;
    size_t next = 0;
    for (uint32_t i = 0; i < entryCount(index); ++i) {
        const bool inName = next < named.size() && named[next] == i;
        if (inName) ++next;
        if (inName || inFolder[index.folder[i]] != 0) holders.push_back(i);
    }
    return holders;
}
