// The query the engine is asked in folder scope. The engine answers at most
// its row limit, so a scope filtered after the answer would keep only the
// folder's share of the drive's first rows (`*` showed one row). The scope
// goes to the engine instead, as a regular expression that every path at or
// below the folder matches: a path term would take the place of the user's
// free text, while a regex: term changes no other term. It stands first, so
// a regex: term of the user's own replaces it; such a query is left to the
// scope filter after the answer, as before. The scope filter
// (isInScope, app/window/result_row.h) still runs on every answer.
#pragma once

#include <string>
#include <string_view>

// query itself for the whole computer (an empty scope folder).
std::u16string scopedQuery(std::u16string_view query, std::u16string_view scopeFolder);
