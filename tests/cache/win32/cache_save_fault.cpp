#include "tests/cache/cache_save_fault.h"

#include <windows.h>

// A folder's read-only attribute does not stop files being created on
// Windows, and a full disk cannot be made without privileges; a cache file
// held open by another program can be.
std::vector<CacheWriteBlock> cacheWriteBlocks() { return {CacheWriteBlock::lockedFile}; }

BlockedCacheWrites::BlockedCacheWrites(const std::filesystem::path& folder, CacheWriteBlock block)
    : folder_(folder), block_(block) {
    if (block != CacheWriteBlock::lockedFile) return;
    const HANDLE file = CreateFileW((folder / "index-C-with-dirs.bin").c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                                    OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return;
    saved_[0] = reinterpret_cast<uintptr_t>(file);
    active_ = true;
}

BlockedCacheWrites::~BlockedCacheWrites() {
    if (active_) CloseHandle(reinterpret_cast<HANDLE>(static_cast<uintptr_t>(saved_[0])));
}
