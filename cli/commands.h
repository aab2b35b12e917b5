// The host's commands. Each returns the process exit status: 0 done, 1 a
// failed operation (the engine's error is on stderr) or, for a search, no
// match, 2 a usage error.
#pragma once

#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "cli/engine_session.h"
#include "cli/match_listing.h"

struct SearchOptions {
    IndexRequest index;
    EngineQuery engine;  // the query text is added per search
    uint64_t limit = 0;  // 0: every match on a pipe, 20 on a terminal and per interactive query
    bool details = false;
    bool json = false;
    bool timing = false;
    bool fresh = false;   // one-shot search: catch up with the disk before answering
    bool print0 = false;  // paths ended by NUL, for xargs -0
    bool quiet = false;   // no notes or warnings on stderr
    bool verbose = false; // also say how old the cache is
    std::string sort;     // a sort: key ("size", "modified-asc"), empty for rank
    bool caseSensitive = false;
};

struct DuplicateOptions {
    IndexRequest index;
    uint64_t minSize = 0;
    uint32_t maxGroups = 100;
    uint32_t maxFiles = 20;
    bool json = false;
};

// The query the engine is asked: sort: and case: terms for --sort and
// --case-sensitive, then the typed query.
std::string queryWithOptions(const SearchOptions& options, const std::string& query);
bool isSortKey(const std::string& key);

// The query language, as search --help shows it.
const char* queryLanguageHelp();

int runInteractive(const SearchOptions& options);
int runSearch(const SearchOptions& options, const std::string& query);
int runIndex(const IndexRequest& request, bool quiet);
int runDuplicates(const DuplicateOptions& options);
int runDrives(bool json);
int runScanMft(const std::string& letter);
struct DeleteOptions {
    std::vector<std::string> paths;
    bool recycle = false;
    bool recursive = false;  // folders too, with everything in them
    bool assumeYes = false;
};

int runDelete(const DeleteOptions& options);

// Category names (video, audio, compressed, image, executable, folder,
// other) to the engine's mask; false for an unknown name.
bool categoryMaskOf(const std::vector<std::string>& names, uint32_t& mask);
