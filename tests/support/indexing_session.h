// Driving the engine's start, load and unload exports in a test: a private
// cache folder, waiting for background jobs, and looking into the installed
// index.
#pragma once

#include <string>
#include <vector>

#include "engine/index/file_record.h"
#include "tests/support/cache_folder.h"

class IndexingSession {
public:
    IndexingSession() = default;
    // Unloads the index and waits until every indexing thread has ended.
    ~IndexingSession();
    IndexingSession(const IndexingSession&) = delete;
    IndexingSession& operator=(const IndexingSession&) = delete;

    ScopedCacheFolder cache;
};

// Until no indexing thread runs (superseded ones included).
bool indexingThreadsEnded();
std::vector<std::u16string> installedPaths();
bool isInstalled(const std::u16string& path);
// Whether a built or cached index has a record of path.
bool holdsPath(const FileIndex& index, const std::u16string& path);
std::string driveArgument(char16_t letter);
