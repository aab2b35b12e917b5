// The query history of this user: the room owns the list and stores it as
// the REG_MULTI_SZ value "History" under HKCU\Software\Kestrion (newest
// first, at most 50). The window tells it what was searched and lets it
// take the search box's history keys.
#pragma once

#include <windows.h>

#include <string>

#include "app/history/query_history.h"

// The list as now held (read from the registry at the first use).
const QueryHistory& queryHistory();
// Reads the stored list again (a test that replaced it).
void reloadQueryHistory();

// The query the user searched for; stored at once.
void rememberSearch(const std::u16string& query);

// A key pressed in the search box box: true when it recalled, walked or
// removed a query (the box then holds the new text with the caret at its end).
bool historyKeyDown(HWND box, unsigned key, bool ctrl, bool shift);
