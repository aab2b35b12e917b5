// What the search client keeps beside SearchWindow's rows, on the
// user-interface thread only: the items the popup renamed before the index
// knew (app/window/renamed_items.h), and the error of the answer on screen
// (app/window/query_error.h). Search workers get copies in their requests.
#pragma once

#include "app/window/query_error.h"
#include "app/window/renamed_items.h"

struct SearchMemory {
    RenamedItems renamed;
    QueryErrors queryErrors;
};

SearchMemory& searchMemory();

// The engine's last error (zent_last_error) in UTF-16; empty for none.
std::u16string lastEngineError();
