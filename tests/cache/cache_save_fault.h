// Ways to make saving the cache fail on this platform, for the fault tests.
#pragma once

#include <filesystem>
#include <vector>

enum class CacheWriteBlock {
    fullDisk,        // writes stop after a few KiB
    readOnlyFolder,  // no file can be created in the cache folder
    lockedFile,      // the existing cache file is open without delete sharing
};

// The blocks this platform can set up.
std::vector<CacheWriteBlock> cacheWriteBlocks();
const char* cacheWriteBlockName(CacheWriteBlock block);

// Holds a block on the calling thread's writes into folder while it lives.
class BlockedCacheWrites {
public:
    BlockedCacheWrites(const std::filesystem::path& folder, CacheWriteBlock block);
    ~BlockedCacheWrites();
    BlockedCacheWrites(const BlockedCacheWrites&) = delete;
    BlockedCacheWrites& operator=(const BlockedCacheWrites&) = delete;

    // False when the block could not be set up here.
    bool active() const { return active_; }

private:
    std::filesystem::path folder_;
    CacheWriteBlock block_;
    bool active_ = false;
    unsigned long long saved_[4] = {};
};
