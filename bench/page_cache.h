// Cold-cache figures without dropping the whole machine's page cache: the
// pages of one tree's files are handed back (POSIX_FADV_DONTNEED), so the
// next read of them comes from the disk while other work keeps its cache.
#pragma once

#include <fcntl.h>
#include <unistd.h>

#include <filesystem>

inline void evictFromPageCache(const std::filesystem::path& root) {
    for (const auto& entry : std::filesystem::recursive_directory_iterator(root)) {
        if (!entry.is_regular_file()) continue;
        const int fd = ::open(entry.path().c_str(), O_RDONLY | O_CLOEXEC);
        if (fd < 0) continue;
        fdatasync(fd);  // only clean pages can go
        posix_fadvise(fd, 0, 0, POSIX_FADV_DONTNEED);
        ::close(fd);
    }
}
