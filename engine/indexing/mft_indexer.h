// The fast indexer of NTFS volumes: enumerates every entry of the master file
// table through the change-journal interface (reference, parent, name, folder
// flag), then builds full paths from the parent links. The journal's id and
// position are captured before the enumeration, so live updates continue
// exactly where it began.
#pragma once

#include <cstdint>
#include <string>

#include "engine/core/work_ticket.h"
#include "engine/index/file_record.h"

// Fills index (whatever it held is discarded) from the volume of driveLetter.
// cancelled is set when the ticket was superseded; the count of files read
// so far goes to its progress. error (UTF-8) is set only on failure. True
// when the index is complete.
bool indexVolumeMft(char16_t driveLetter, FileIndex& index, bool includeDirectories, const WorkTicket& ticket,
                    bool& cancelled, std::string& error);
