// The records a text can be found in, from the store's columns alone: a scan
// of the upper-cased name column and one pass over the folders, before any
// record's path is built.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "engine/index/installed_index.h"

// The records whose upper-cased name holds text, ascending. Each worker
// scans a stretch of the column.
std::vector<uint32_t> nameHolders(const InstalledIndex& index, const std::u16string& text);
// The records whose upper-cased name holds any of texts (none empty), in one
// pass over the column.
std::vector<uint32_t> nameHolders(const InstalledIndex& index, const std::vector<std::u16string>& texts);

// The records whose path may hold text (upper-cased by the simple mapping,
// not empty), ascending: every record whose path holds it ignoring case, and
// maybe a few more. A path is its folder's path, a backslash, and its name,
// and a name holds no backslash; so a text is in the folder's path (or ends
// at that backslash), or what follows its last backslash starts the name,
// or the text has no backslash and lies in the name.
std::vector<uint32_t> pathHolders(const InstalledIndex& index, const std::u16string& text);
