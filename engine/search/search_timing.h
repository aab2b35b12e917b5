#pragma once

#include "include/kestrion.h"

// The calling thread's record of its last search (zeros before the first);
// each search overwrites it, so callers read it on the thread that searched.
SearchTiming& threadSearchTiming();
