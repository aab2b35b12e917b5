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
    // Unloads the index and waits until every indexing and monitor thread
    // has ended, so that none outlives the test.
    ~IndexingSession();
    IndexingSession(const IndexingSession&) = delete;
    IndexingSession& operator=(const IndexingSession&) = delete;

    ScopedCacheFolder cache;
};

// Until no indexing thread runs (superseded ones included).
bool indexingThreadsEnded();
// Until neither an indexing thread nor a live monitor runs: before a test
// changes what they read (the drive map, the folders, the environment).
bool backgroundThreadsEnded();
std::vector<std::u16string> installedPaths();
bool isInstalled(const std::u16string& path);
// Whether a built or cached index has a record of path.
bool holdsPath(const FileIndex& index, const std::u16string& path);
std::string driveArgument(char16_t letter);
