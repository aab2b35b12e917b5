// The drives of an all-drives index. Their file references may be equal (two
// NTFS volumes number their records alike, walks count from 1), so in the
// installed index each drive's references carry its letter in bits 40 to 47:
// NTFS leaves those bits clear (a volume holds fewer than 2^32 file records)
// and a walk never counts that far. Every reference of the installed index
// then names one item, and a drive's journal can only reach its own records.
// The cache keeps each drive in its own file, untagged, as a single-drive
// index of that letter with its own journal position.
#pragma once

#include <cstdint>
#include <vector>

#include "engine/index/file_record.h"
#include "engine/index/installed_index.h"

// One drive of an index and where its change journal stood when the index
// was read; rootReference 0 for a walked drive.
struct IndexedDrive {
    char16_t letter = u'C';
    uint64_t rootReference = 0;
    uint64_t journalId = 0;
    int64_t nextUsn = 0;
    bool liveCapable = false;
};

// 0 stays 0 (no reference); a letter outside A to Z tags nothing.
uint64_t tagReference(char16_t letter, uint64_t reference);
uint64_t untagReference(uint64_t reference);
// The letter a reference was tagged with, or 0.
char16_t taggedLetter(uint64_t reference);

// The drive as it stands in a built or cached index of that letter alone.
IndexedDrive indexedDriveOf(char16_t letter, const FileIndex& index);

// Moves one drive's index into an all-drives one: records and folders with
// their references tagged. The drive's root and journal travel separately.
void appendTaggedDrive(FileIndex& allDrives, FileIndex&& drive, char16_t letter);

// Tags the untagged entries of an all-drives store by the letter their path
// starts with (a file written before drives were tagged), so no two share
// one.
void tagByPathLetter(InstalledIndex& allDrives);
