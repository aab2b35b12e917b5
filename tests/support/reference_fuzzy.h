// The fuzzy matcher as first written: the two-row dynamic programme and a
// token list per record. Slow and plainly right; the engine's matcher must
// give the same distances and scores.
#pragma once

#include <cstdint>
#include <string_view>

#include "engine/search/search_query.h"

uint32_t referenceEditDistance(std::u16string_view a, std::u16string_view b, uint32_t limit);

int32_t referenceFuzzyScore(std::u16string_view name, std::u16string_view path, const SearchQuery& query);
