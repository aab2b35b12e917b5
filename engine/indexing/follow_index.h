// Handing an installed index over to live updates: which monitors follow it,
// in one session that replaces (and first saves) the previous one. Callers
// hold controlLock.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "engine/index/indexed_drive.h"

// Saves the changes the current session made to the index, then ends it.
// What failed of the save, or empty.
std::string endLiveSession();

// Follows the drives of the installed index in one session: a journal
// monitor per drive with a journal position, a folder watcher per walked
// drive (with reconcile walked again behind the installed records: indexing
// stays true until all are). The session saves every drive, followed or not.
void followDrives(char16_t letter, bool includeDirectories, bool allDrives, const std::vector<IndexedDrive>& drives,
                  bool reconcile);

// The drives an all-drives index covers: the NTFS drives, else the letter alone.
std::vector<char16_t> indexedLetters(char16_t fallback);

// Some of the drives would be read from the MFT (their volume opens and has
// a journal), not walked.
bool anyReadFromMft(const std::vector<char16_t>& letters);
