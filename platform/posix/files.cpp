/*
 * Answers an attribute query with one statx call that does not follow a link in the last part. On
 * failure it returns false, leaves attributes as they were and stores a Win32 code for the calling
 * thread.
 */
#include "platform/files.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>

#include "base/win32_errors.h"
#include "platform/native_path.h"
#include "platform/posix/errno_codes.h"
#include "platform/posix/statx_attributes.h"

bool readFileAttributes(std::u16string_view path, FileAttributes& attributes) {
    const NativePath native = toNativePath(path);
    if (native.empty()) {
        rememberSystemError(win32_error::pathNotFound);
        return false;
    }
    struct statx info {};
    if (statx(AT_FDCWD, native.c_str(), AT_SYMLINK_NOFOLLOW, statxAttributeMask, &info) != 0) {
        rememberErrno(errno);
        return false;
    }
    attributesFromStatx(info, attributes);
    return true;
}
