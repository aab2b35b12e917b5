#include "platform/files.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>

#include "base/win32_errors.h"
#include "platform/native_path.h"
#include "platform/posix/errno_codes.h"

namespace {

uint64_t ticksFromUnix(int64_t seconds, int64_t nanoseconds) {
    constexpr int64_t unixEpochTicks = 116444736000000000LL;
    const int64_t ticks = unixEpochTicks + seconds * 10000000LL + nanoseconds / 100;
    return ticks < 0 ? 0 : static_cast<uint64_t>(ticks);
}

}  // namespace

bool readFileAttributes(std::u16string_view path, FileAttributes& attributes) {
    const NativePath native = toNativePath(path);
    if (native.empty()) {
        rememberSystemError(win32_error::pathNotFound);
        return false;
    }
    struct statx info {};
    if (statx(AT_FDCWD, native.c_str(), AT_SYMLINK_NOFOLLOW, STATX_BASIC_STATS | STATX_BTIME, &info) != 0) {
        rememberErrno(errno);
        return false;
    }
    attributes.isDirectory = S_ISDIR(info.stx_mode);
    attributes.isReparsePoint = S_ISLNK(info.stx_mode);
    attributes.isLink = attributes.isReparsePoint;
    attributes.size = attributes.isDirectory ? 0 : info.stx_size;
    const auto& born = (info.stx_mask & STATX_BTIME) ? info.stx_btime : info.stx_mtime;
    attributes.creationTime = ticksFromUnix(born.tv_sec, born.tv_nsec);
    attributes.lastWriteTime = ticksFromUnix(info.stx_mtime.tv_sec, info.stx_mtime.tv_nsec);
    return true;
}
