// exclusions.txt in the cache folder: the folders and names left out of the
// index (engine/index/index_exclusions.h), read at every start and load.
#pragma once

#include <filesystem>

std::filesystem::path exclusionsFilePath();

// Reads the file and puts its list in force; a missing or unreadable file
// leaves nothing out. The list last read is kept beside it
// (exclusions.applied): when a pattern has gone since, the cache files are
// removed, so the next start indexes afresh and the entries come back.
void readIndexExclusions();
