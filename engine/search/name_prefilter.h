// The texts a record's name must contain, upper-cased, for the name term to
// match it at all. Tested against the store's upper-cased name column before
// the record's path is built or any score is computed.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "engine/search/search_query.h"

// Empty when the query has no name term (or one that can match any name).
std::vector<std::u16string> requiredNameTexts(const SearchQuery& query);

inline bool containsAll(std::u16string_view foldedName, const std::vector<std::u16string>& texts) {
    for (const std::u16string& text : texts) {
        if (foldedName.find(text) == std::u16string_view::npos) return false;
    }
    return true;
}
