// The background service: `kestrion serve` holds one index (loaded from the
// cache or built), which follows the disk and saves its cache as any
// session does, and answers one-shot searches over a Unix socket in
// $XDG_RUNTIME_DIR/kestrion, for the same user only (the peer's uid is
// checked on every connection). Requests are answered one at a time, since
// every engine search cancels the one before it. Linux only.
#pragma once

#include <optional>
#include <string>

#include "cli/engine_session.h"
#include "cli/match_listing.h"

// Runs the service until SIGINT or SIGTERM; the exit status when it cannot start.
int runServe(const IndexRequest& scope, bool quiet);

// The service's listing for a one-shot search (with pathsOnly, the rows
// hold only their paths); nullopt when no service answers for this scope
// and drive mapping (why says so).
std::optional<MatchListing> askService(const IndexRequest& scope, const EngineQuery& query, uint64_t limit,
                                       bool pathsOnly, std::string& why);

// Says once per login (a mark in the runtime folder) that no service
// answered, unless quiet.
void noteNoService(const std::string& why, bool quiet);

// Removes the service's socket as an interrupt ends it.
void stopService();
