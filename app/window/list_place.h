// Where the result list stands after its rows are replaced by a new answer
// to the same query (a new index revision, a category toggle): the selected
// item and the top row are found again by path, so the list neither jumps
// nor loses what the user picked, and Delete or Open still act on it.
#pragma once

#include <vector>

#include "app/window/result_row.h"

struct ListPlace {
    int selected = -1;  // none
    int top = 0;
    bool operator==(const ListPlace&) const = default;
};

// The place in fresh rows of what was at before in old rows. The selection
// follows its path or is dropped (never moved to another item); the top row is
// the first row at or below the old top that is still there, else the last
// one above it that is, else the first.
ListPlace keepListPlace(const std::vector<ResultRow>& oldRows, const ListPlace& before,
                        const std::vector<ResultRow>& freshRows);

// Sizes and dates already read for a path are kept, so kept rows do not read
// the disk again or blink blank.
void carryDetails(const std::vector<ResultRow>& oldRows, std::vector<ResultRow>& freshRows);
