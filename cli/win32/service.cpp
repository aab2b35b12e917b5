/*
 * On Windows, serving and asking fail at once, each with a text saying why, while the other two
 * calls do nothing.
 */
#include <cstdio>

#include "cli/service.h"

int runServe(const IndexRequest&, bool) {
    std::fputs("kestrion: serve runs on Linux only; the popup keeps the index on Windows\n", stderr);
    return 1;
}

std::optional<MatchListing> askService(const IndexRequest&, const EngineQuery&, uint64_t, bool, std::string& why) {
    why = "no service on Windows";
    return std::nullopt;
}

void noteNoService(const std::string&, bool) {}

void stopService() {}
