// Handing an installed index over to live updates: which monitors follow it,
// in one session that replaces (and first saves) the previous one. Callers
// hold controlLock.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// Saves the changes the current session made to the index, then ends it.
void endLiveSession();

// The journal of one NTFS drive, from the position of its index.
void followJournal(char16_t letter, bool includeDirectories, uint64_t journalId, int64_t nextUsn);

// A folder watcher per walked drive; with reconcile each drive is walked
// again behind the installed records (indexing stays true until all are).
void followWalkedDrives(char16_t letter, bool includeDirectories, bool allDrives, const std::vector<char16_t>& walked,
                        bool reconcile);

// The drives an all-drives index covers: the NTFS drives, else the letter alone.
std::vector<char16_t> indexedLetters(char16_t fallback);

// Some of the drives would be read from the MFT (their volume opens).
bool anyReadFromMft(const std::vector<char16_t>& letters);
