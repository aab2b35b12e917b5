// The text zent_search_files_json answers with: a compact JSON array of one
// object per row, nine members in a fixed order, strings escaped by the
// engine's one JSON escaping. No rows give "[]".
#pragma once

#include <string>
#include <vector>

#include "engine/search/search_row.h"

std::string writeSearchJson(const std::vector<SearchRow>& rows);
