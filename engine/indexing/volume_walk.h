// The directory walk: indexes a drive by listing its folders when its volume
// cannot be opened for the MFT. The result has sequence numbers for file
// references, no directory map and no journal data, so it cannot be kept
// current by live updates.
//
// Records come in discovery order: the entries of one folder in listing
// order, folders taken last-in first-out from an explicit stack (the last
// subfolder found is walked first). Reparse points (junctions, links, and on
// POSIX mounts of virtual file systems) are recorded but never entered, so
// link loops cannot make the walk endless.
//
// Every record gets its size and times from the listing (Windows carries
// them; on POSIX one statx per entry relative to the open folder reads
// them), so filters need no look-up per record; folders get their times
// and size 0. An entry that vanished before it was read keeps 0, unknown,
// and a search reads it from the disk.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "engine/core/work_ticket.h"
#include "engine/index/file_record.h"

// Walks the root of driveLetter ("X:\") into index, discarding what index
// held. includeDirectories false: folders are walked but get no record.
// When the ticket is superseded the walk sets cancelled and returns false
// with index emptied. errorText (UTF-8) is set only when the root cannot be
// read as a folder. The record count goes to the ticket's progress every
// 4096 records. Same signature as the MFT indexer, so callers use either.
bool indexVolumeWalk(char16_t driveLetter, FileIndex& index, bool includeDirectories, const WorkTicket& ticket,
                     bool& cancelled, std::string& errorText);

// The same walk from any Windows-form folder; rootPath becomes the index's
// rootPath.
bool indexFolderWalk(std::u16string_view rootPath, FileIndex& index, bool includeDirectories, const WorkTicket& ticket,
                     bool& cancelled, std::string& errorText);

// The walk's first step: whether rootPath can be read as a folder; false
// with the walk's own failure text in errorText when it cannot (a drive
// unplugged, its folder removed or unmounted).
bool walkRootReadable(std::u16string_view rootPath, std::string& errorText);
