#include "tests/cache/cache_save_fault.h"

#include <windows.h>

namespace {

std::filesystem::path cacheFileIn(const std::filesystem::path& folder) { return folder / "index-C-with-dirs.bin"; }

}  // namespace

// A folder's read-only attribute does not stop files being created on
// Windows, and full disks cannot be made without privileges; a read-only
// file can be.
std::vector<CacheWriteBlock> cacheWriteBlocks() { return {CacheWriteBlock::readOnlyFile}; }

BlockedCacheWrites::BlockedCacheWrites(const std::filesystem::path& folder, CacheWriteBlock block)
    : folder_(folder), block_(block) {
    if (block != CacheWriteBlock::readOnlyFile) return;
    const DWORD attributes = GetFileAttributesW(cacheFileIn(folder).c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) return;
    saved_[0] = attributes;
    active_ = SetFileAttributesW(cacheFileIn(folder).c_str(), attributes | FILE_ATTRIBUTE_READONLY) != 0;
}

BlockedCacheWrites::~BlockedCacheWrites() {
    if (active_) SetFileAttributesW(cacheFileIn(folder_).c_str(), static_cast<DWORD>(saved_[0]));
}
