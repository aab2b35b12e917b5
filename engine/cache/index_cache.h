// The index cache file: a built index with the request it answers and the
// journal position captured before the build, so that a restart needs no
// scan and live updates can catch up from that position.
//
// Format (little-endian, unaligned, no padding; a text is a 64-bit count of
// UTF-16 code units, then the units):
//   header   "KSTN", version 4 (u32), flags (u32: 1 includeDirectories,
//            2 allDrives, 4 liveCapable), driveLetter (text), rootReference
//            (u64), rootPath (text), journalId (u64), nextUsn (i64),
//            recordCount (u64)
//   record   fileReference, parentReference (u64), path, extension (text),
//            isDirectory, category (u8), size (u64), created, modified,
//            changed (i64 Unix seconds)
//   then     directoryCount (u64) and per entry fileReference,
//            parentReference (u64), name (text), isDirectory (u8)
//
// Neither function ever sets the engine's last error: a missing, cut or
// foreign file only means the caller indexes again, and a failed save is
// reported by its caller.
#pragma once

#include <optional>
#include <string>

#include "engine/index/cached_index.h"
#include "engine/index/file_record.h"

// Writes snapshot to the file named by its own driveLetter,
// includeDirectories and allDrives, creating the folders. The file is written
// under a temporary name beside it and renamed into place, so the name always
// holds a whole file. False when a folder, the file, any write or the rename
// fails; the previous file then stays as it was, no temporary is left, and
// failure (when given) says what failed, for the caller to report. Each save
// first removes what saves killed half-way left beside the cache files (a
// temporary whose writer no longer runs).
bool saveIndexCache(const CachedIndex& snapshot, std::string* failure = nullptr);
// The same from records (tests and tools build these).
bool saveIndexCache(const FileIndex& snapshot, std::string* failure = nullptr);

// Which entries of a store one file holds: all of them as they are (drive 0),
// or those whose path starts with drive, untagged, with the folder map's
// entries tagged with it (an all-drives index split into its drives' files).
struct CacheSelection {
    char16_t drive = 0;
    bool entries = true;
    bool folders = true;
};
// Writes the selected entries of store (a snapshot) under header's request,
// root and journal fields, as saveIndexCache does.
bool saveStoreCache(const InstalledIndex& store, const FileIndex& header, const CacheSelection& selection,
                    std::string* failure = nullptr);

// Reads the file of this request. nullopt when it is missing, cut short,
// over a count limit, of another magic or version, or written for another
// request; the file is never changed. A directory reference stored twice
// keeps its first entry; folder entries that are not directories are kept
// too (installing prunes them).
std::optional<CachedIndex> loadCachedStore(char16_t driveLetter, bool includeDirectories, bool allDrives);
// The same as records.
std::optional<FileIndex> loadIndexCache(char16_t driveLetter, bool includeDirectories, bool allDrives);

// Reads the file of this request as loadCachedStore does, its request, root
// and journal fields into header, but appends its entries to into, with
// their references tagged with tag (none when 0), and leaves finishStore to
// the caller. False when the file is unusable; into then holds a part of it.
bool appendCachedStore(char16_t driveLetter, bool includeDirectories, bool allDrives, char16_t tag,
                       FileIndex& header, InstalledIndex& into);
