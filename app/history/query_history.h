// The queries the user searched, newest first, and how Up and Down in the
// search box walk them: Up in an empty box recalls the latest, Up again an
// older one, Down a newer one and past the newest the empty box again;
// Shift+Delete removes the recalled query from the list.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

constexpr size_t historyLimit = 50;

struct QueryHistory {
    std::vector<std::u16string> entries;  // newest first, no two equal
    int recalled = -1;                    // the entry Up or Down put in the box; -1 none
};

// Puts a query first (an equal older one moves up), keeping historyLimit
// entries, and ends any recall. Blank queries and queries with a line break
// are not kept; false then.
bool rememberQuery(QueryHistory& history, std::u16string_view query);

// The list as stored, checked the same way (blank, repeated and surplus
// entries dropped).
QueryHistory historyFromEntries(const std::vector<std::u16string>& stored);

enum class HistoryStep { None, Older, Newer, Forget };

// What a key does in the box showing boxText. Up recalls when the box is
// empty or shows the recalled entry; Down and Shift+Delete act only while
// it shows the recalled entry. Ctrl leaves every key to the box and list.
HistoryStep historyStep(const QueryHistory& history, unsigned key, bool ctrl, bool shift, std::u16string_view boxText);

// Applies a step; the text the box gets, or null when it stays.
std::optional<std::u16string> applyHistoryStep(QueryHistory& history, HistoryStep step, std::u16string_view boxText);
