/*
 * Keeps one SearchTiming per thread, zeroed when that thread first asks.
 */
#include "engine/search/search_timing.h"

SearchTiming& threadSearchTiming() {
    thread_local SearchTiming timing{};
    return timing;
}
