// A file's attributes from a statx answer, as every POSIX caller gives
// them: the item itself (links not followed), folders with size 0, the
// birth time as creation time where the file system keeps one (else the
// last write), times in 100 ns ticks since 1601.
#pragma once

#include <fcntl.h>
#include <sys/stat.h>

#include "platform/files.h"

inline constexpr unsigned statxAttributeMask = STATX_TYPE | STATX_MODE | STATX_SIZE | STATX_MTIME | STATX_BTIME;

inline uint64_t ticksFromUnix(int64_t seconds, int64_t nanoseconds) {
    constexpr int64_t unixEpochTicks = 116444736000000000LL;
    const int64_t ticks = unixEpochTicks + seconds * 10000000LL + nanoseconds / 100;
    return ticks < 0 ? 0 : static_cast<uint64_t>(ticks);
}

inline void attributesFromStatx(const struct statx& info, FileAttributes& attributes) {
    attributes.isDirectory = S_ISDIR(info.stx_mode);
    attributes.isReparsePoint = S_ISLNK(info.stx_mode);
    attributes.isLink = attributes.isReparsePoint;
    attributes.size = attributes.isDirectory ? 0 : info.stx_size;
    const auto& born = (info.stx_mask & STATX_BTIME) ? info.stx_btime : info.stx_mtime;
    attributes.creationTime = ticksFromUnix(born.tv_sec, born.tv_nsec);
    attributes.lastWriteTime = ticksFromUnix(info.stx_mtime.tv_sec, info.stx_mtime.tv_nsec);
}
