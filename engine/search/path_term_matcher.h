// A plain path term scored folder by folder. Where each text of the term
// first occurs in a folder's path is found once for the folder; a record then
// needs only its name looked at, never its whole path built, unless a text
// may run from the folder's path into the name.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "engine/index/installed_index.h"
#include "engine/index/entry_paths.h"
#include "engine/search/search_query.h"

class PathTermMatcher {
public:
    // Whether a query's path term can be scored this way: plain texts of at
    // most 64 units, and no term that needs the whole path.
    static bool suits(const SearchQuery& query);

    PathTermMatcher(const SearchQuery& query, const InstalledIndex& index, EntryPaths& paths);

    // The path term's part for the entry (noMatch when it fails) and the
    // length of its path, or false when only the whole path can tell.
    bool part(size_t position, int32_t& part, size_t& pathSize);

    // Where the text of index starts in the entry's path, and how it sits.
    struct Found {
        uint32_t at;
        bool atStart, atEnd, boundaryBefore, boundaryAfter;
    };

private:
    static constexpr int32_t unknown = -2;
    static constexpr int32_t absent = -1;

    // One text of the term in one folder's path plus the separator after it.
    struct InFolder {
        int32_t first = unknown;  // its first start, or absent
        bool boundaryBefore = false;
        bool separatorAfter = false;  // the unit after it is a separator (when inside)
        uint64_t overlaps = 0;        // bit k: the last k units are its first k
    };

    void learnFolder(uint32_t node);
    friend class FolderNameLocator;

    const SearchQuery& query_;
    const InstalledIndex& index_;
    EntryPaths& paths_;
    std::vector<std::u16string> texts_;   // 0 the whole term, then its words
    std::vector<std::u16string> folded_;  // the same, upper-cased
    std::vector<std::vector<InFolder>> folders_;  // by text, then folder node
    std::vector<uint32_t> folderSize_;            // the folder's path with its separator
    std::u16string scratch_;
};
