// While the user types, each key usually narrows the last search: "repo",
// then "repor". Such a search needs to look only at the records the last one
// matched, as long as nothing else about it and nothing in the index changed.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "engine/search/search.h"
#include "engine/search/search_query.h"

// Whether every record next matches is certain to be matched by previous:
// both use plain name and path terms only (no wildcard, regular expression,
// fuzzy or content term), the same extensions, and each word of a previous
// term lies within a word of the same kind of term in next.
bool narrows(const SearchQuery& previous, const SearchQuery& next);

// Whether a search's matches are worth keeping for the next one.
bool keepsMatches(const SearchQuery& query);

// The positions the last kept search matched, ascending, when this search
// narrows it over the same index (revision) with the same arguments apart
// from the query and the limit; null otherwise.
std::shared_ptr<const std::vector<uint32_t>> narrowedCandidates(const SearchArguments& arguments,
                                                                const SearchQuery& query, uint64_t revision);

// Keeps the positions a completed search matched, for the next one.
void keepMatches(const SearchArguments& arguments, const SearchQuery& query, uint64_t revision,
                 std::vector<uint32_t> matches);
// Forgets them (the next search scans everything).
void forgetMatches();
