/*
 * Splits paths at backslashes and compares the parts with a folder's names from the last part
 * upwards, so a wrong last name ends the check early.
 */
#include "engine/index/folder_match.h"

#include "platform/case_compare.h"

std::vector<std::u16string_view> pathParts(std::u16string_view path) {
    std::vector<std::u16string_view> parts;
    size_t from = 0;
    for (;;) {
        const size_t cut = path.find(u'\\', from);
        if (cut == std::u16string_view::npos) {
            // The views point into path's text; an empty path gives one empty part.
            parts.push_back(path.substr(from));
            return parts;
        }
        parts.push_back(path.substr(from, cut - from));
        from = cut + 1;
    }
}

bool folderIsPath(const FolderTree& tree, uint32_t node, const std::vector<std::u16string_view>& parts) {
    size_t k = parts.size();
    while (node != 0 && k > 0) {
        if (!equalsIgnoreCase(tree.name[node], parts[k - 1])) return false;
        node = tree.parent[node];
        --k;
    }
    return node == 0 && k == 0;
}
