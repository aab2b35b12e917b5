// The status line's text, the rights errors that start the consent flow, and
// whether a change of the engine's state re-runs the visible search.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

struct StatusInputs {
    std::u16string_view engineError;  // an index error (not a query's, see query_error.h)
    bool searching = false;
    bool sleeping = false;
    bool indexing = false;
    bool ready = false;
    int64_t recordCount = 0;
    size_t matches = 0;
    bool capped = false;   // the engine stopped at its row limit: more exist
    bool loading = false;  // the cache is being read off the user-interface thread
    std::u16string_view queryError{};  // the error of the answer on screen
    std::u16string_view notice{};      // a command's short feedback, e.g. a copied path
    bool suggestions = false;          // the rows are a fuzzy guess: the query itself matched nothing
};

// The first that applies: an index error, "Searching...", "Sleeping...", a
// command's notice, the query's error ("Query error: ..."), "Loading
// index...", indexing progress, the match count ("Matches 2000+" when capped;
// "No matches. Did you mean these 3?" for a fuzzy guess), "Waiting for index...".
std::u16string statusText(const StatusInputs& inputs);

// The error names missing rights: "administrator", "access denied" or
// "unable to open volume", in any letter case.
bool namesMissingRights(std::u16string_view engineError);

// At least one character that is not white space.
bool hasNonBlank(std::u16string_view text);

struct IndexStateInputs {
    bool forceRefresh = false;
    bool engineReady = false;
    bool wasReady = false;
    uint64_t engineRevision = 0;
    uint64_t lastRefreshedRevision = 0;
    bool queryHasNonBlank = false;
};

// A forced refresh always runs; otherwise a ready index re-runs a non-blank
// query when it has just become ready or its revision moved.
bool refreshOnIndexState(const IndexStateInputs& inputs);
