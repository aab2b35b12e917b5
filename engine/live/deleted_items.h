// What the engine's own deletes took out of the index, for the folder
// watcher. A watcher batch scans the disk before it takes the exclusive
// lock; a delete that comes between its scan and its lock has removed items
// the scan still saw, and the batch must not bring their rows back. Each
// delete is noted with a sequence number; a batch remembers the number
// before it scans and drops the entries of every delete noted since.
//
// noteDeletedItem and dropDeletedEntries run under indexLock held
// exclusively; deletesMark under no lock.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

#include "engine/live/folder_reconcile.h"

// The sequence number of the last delete noted.
uint64_t deletesMark();

// A delete removed the item at path (and whatever lay below it) from disk.
void noteDeletedItem(std::u16string_view path);

// Removes from added every entry at or below an item deleted after mark
// (all of them when too many deletes came since to be known); returns how
// many it removed. The caller scans again to see what is really there.
size_t dropDeletedEntries(uint64_t mark, std::vector<const ScannedEntry*>& added);
