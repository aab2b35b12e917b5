// Indexing one drive with the indexer that fits it: the MFT when the volume
// can be opened, otherwise the directory walk.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "engine/core/work_ticket.h"
#include "engine/index/file_record.h"

// Same contract as the two indexers. A volume that opens but has no change
// journal to read (FAT32 or exFAT opened with administrator rights) is
// walked instead of failing.
bool indexDrive(char16_t driveLetter, FileIndex& index, bool includeDirectories, const WorkTicket& ticket,
                bool& cancelled, std::string& error);

// The volume opens but answers journal requests with "not supported".
bool volumeLacksJournal(char16_t driveLetter);

// Whether indexDrive reads the drive from its MFT (else it walks it), so a
// cached index can be checked against how the drive would be read now.
bool readFromMft(char16_t driveLetter);

// What a drive that could not be read shows while its last index stays
// installed (and its cache file as it was): the drive is offline until it
// can be read again, and reason says why.
std::string driveOfflineMessage(char16_t driveLetter, std::string_view reason);
