#include "tests/cache/cache_save_fault.h"

#include <csignal>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/fsuid.h>
#include <unistd.h>

std::vector<CacheWriteBlock> cacheWriteBlocks() { return {CacheWriteBlock::fullDisk, CacheWriteBlock::readOnlyFolder}; }

BlockedCacheWrites::BlockedCacheWrites(const std::filesystem::path& folder, CacheWriteBlock block)
    : folder_(folder), block_(block) {
    if (block == CacheWriteBlock::fullDisk) {
        // A file-size limit fails writes past it with EFBIG, as a full disk
        // fails them with ENOSPC; the signal it also raises is ignored.
        rlimit limit{};
        if (getrlimit(RLIMIT_FSIZE, &limit) != 0) return;
        saved_[0] = limit.rlim_cur;
        saved_[1] = reinterpret_cast<unsigned long long>(std::signal(SIGXFSZ, SIG_IGN));
        limit.rlim_cur = 16 * 1024;
        active_ = setrlimit(RLIMIT_FSIZE, &limit) == 0;
    } else if (block == CacheWriteBlock::readOnlyFolder) {
        // Root writes anywhere; a thread whose file-system user is "nobody"
        // (which also drops the capabilities that bypass permissions) does not.
        active_ = chmod(folder.c_str(), 0555) == 0;
        saved_[0] = static_cast<unsigned long long>(setfsuid(65534));
    }
}

BlockedCacheWrites::~BlockedCacheWrites() {
    if (block_ == CacheWriteBlock::fullDisk) {
        rlimit limit{};
        getrlimit(RLIMIT_FSIZE, &limit);
        limit.rlim_cur = static_cast<rlim_t>(saved_[0]);
        setrlimit(RLIMIT_FSIZE, &limit);
        std::signal(SIGXFSZ, reinterpret_cast<void (*)(int)>(saved_[1]));
    } else if (block_ == CacheWriteBlock::readOnlyFolder) {
        setfsuid(static_cast<uid_t>(saved_[0]));
        chmod(folder_.c_str(), 0755);
    }
}
