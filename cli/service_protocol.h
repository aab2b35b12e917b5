// What `kestrion search` and `kestrion serve` say to each other over the
// service's socket: one request line of JSON (at most maxRequestBytes), then
// the answer: a header line, then one line per row, each the engine's
// object with its native path, or for a request of paths only each row's
// engine path ended by NUL (what a pipe prints, and nothing to parse). The request carries the client's drive
// mapping: a service of another mapping or scope refuses, and the client
// answers from the cache instead.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "cli/engine_session.h"
#include "cli/match_listing.h"

constexpr size_t maxRequestBytes = 64 * 1024;
constexpr int serviceProtocolVersion = 1;

struct ServiceRequest {
    IndexRequest scope;
    std::string drives;  // the client's KESTRION_DRIVES
    EngineQuery query;
    uint64_t limit = 0;  // 0: every match
    bool pathsOnly = false;
};

std::string encodeRequest(const ServiceRequest& request);
// nullopt with error set for a line that is no request of this version.
std::optional<ServiceRequest> decodeRequest(std::string_view line, std::string& error);

// The answer to a request: the listing, or a refusal with its reason.
std::string encodeListing(const MatchListing& listing, bool pathsOnly);
std::string encodeRefusal(const std::string& error);
// False when the text is no whole answer; a refusal sets listing.error.
bool decodeAnswer(std::string_view text, MatchListing& listing);
