// The host's commands. Each returns the process exit status: 0 done, 1 a
// failed operation (the engine's error is on stderr), 2 a usage error.
#pragma once

#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "cli/engine_session.h"

struct SearchOptions {
    IndexRequest index;
    uint32_t limit = 20;
    std::string extensions;
    uint32_t categoryMask = 0;
    uint64_t minSize = 0;
    uint64_t maxSize = std::numeric_limits<uint64_t>::max();
    int64_t createdFrom = std::numeric_limits<int64_t>::min();
    int64_t createdTo = std::numeric_limits<int64_t>::max();
    bool details = false;
    bool json = false;
    bool timing = false;
    bool fresh = false;  // one-shot search: catch up with the disk before answering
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
std::string engineQuery(const SearchOptions& options, const std::string& query);
bool isSortKey(const std::string& key);

// The query language, as search --help shows it.
const char* queryLanguageHelp();

int runInteractive(const SearchOptions& options);
int runSearch(const SearchOptions& options, const std::string& query);
int runIndex(const IndexRequest& request);
int runDuplicates(const DuplicateOptions& options);
int runDrives(bool json);
int runScanMft(const std::string& letter);
int runDelete(const std::vector<std::string>& paths, bool recycle, bool assumeYes);

// Category names (video, audio, compressed, image, executable, folder,
// other) to the engine's mask; false for an unknown name.
bool categoryMaskOf(const std::vector<std::string>& names, uint32_t& mask);
