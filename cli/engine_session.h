// Getting an index to search: the cached one when it fits, else a fresh
// build, with progress. Everything goes through the engine's exports.
#pragma once

#include <string>

struct IndexRequest {
    std::string drive = "C";
    bool allDrives = false;
    bool includeDirectories = true;
};

// False, after saying how to map it, when the request's drive stands for
// no folder.
bool driveIsMapped(const IndexRequest& request);

// Loads the cache or, failing that, indexes; false with the engine's error
// on stderr when no index became ready. fromCache tells which.
bool openIndex(const IndexRequest& request, bool* fromCache = nullptr);

// After a cache load: waits, with progress, until the engine has caught up
// with the disk (journal replayed, walked drives walked again).
void waitUntilCurrent(const IndexRequest& request);

// Indexes afresh (the engine may still take a cache that can resume live
// updates); false with the engine's error on stderr.
bool rebuildIndex(const IndexRequest& request);

// After an index or a catch-up: the engine's last error when it says the
// drive could not be read or the index not saved (the drive's last index
// stays installed then), empty when it has none or only says how live
// updates follow the drive, which a one-shot command does not need.
std::string indexFailure();

// Whether an engine text is the notice of names a path cannot carry, which
// leaves the index whole otherwise.
bool isNamesLeftOutNotice(const std::string& text);

// Unloads the index, which saves what the session followed; a save that
// failed is the engine's last error after it, said on stderr.
void unloadAndSave();

// The engine's last error, or a fallback when it has none.
std::string engineError(const char* fallback);

// Prints "kestrion: " and the text on stderr.
void reportError(const std::string& text);
