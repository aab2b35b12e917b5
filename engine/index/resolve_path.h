#pragma once

#include <cstdint>
#include <string>

#include "engine/index/file_record.h"

// The full path of an entry from its chain of parent links in the directory
// map. Fails (false) when the chain leaves the map or loops. The memo (seeded
// by the caller with rootReference -> rootPath) keeps every folder resolved on
// the way; the visiting set is empty again when this returns.
bool resolvePath(const ReferenceMap<DirectoryEntry>& directories, uint64_t rootReference,
                 const std::u16string& rootPath, uint64_t fileReference, ReferenceMap<std::u16string>& memo,
                 ReferenceSet& visiting, std::u16string& path);
