// The one diagnostic of the front end: a timing line per refresh of the
// results, written to the debugger output.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

struct ClientTiming {
    int64_t backendMs = 0;
    int64_t scanMs = 0;
    int64_t jsonMs = 0;
    int64_t parseMs = 0;
    int64_t mapMs = 0;
    int64_t projectMs = 0;
    uint64_t inspected = 0;
    uint64_t matched = 0;
    uint64_t parsedRows = 0;
    uint64_t mappedRows = 0;
};

// The refresh's own figures on top of the search's.
struct RefreshTiming {
    ClientTiming search;
    int64_t clearMs = 0;
    int64_t searchMs = 0;
    int64_t rebuildMs = 0;
    int64_t totalMs = 0;
    uint64_t shown = 0;
};

// The line with its line feed, cut to 767 UTF-16 units as the 768-unit buffer does.
std::u16string formatRefreshLog(std::u16string_view queryText, const RefreshTiming& timing);
