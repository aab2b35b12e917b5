/*
 * Reads regular files through one descriptor held in handle_, either at a given offset or from the
 * current position. Both ways run through fill, which turns partial transfers into complete ones,
 * and system call failures are recorded as the thread's last system error.
 */
#include "platform/file_reader.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "base/utf_text.h"
#include "base/win32_errors.h"
#include "platform/posix/errno_codes.h"

namespace {

// Loops over short transfers and interrupted calls; stops early only at the end.
template <typename Transfer>
bool fill(Transfer transfer, char* buffer, size_t count, size_t& done) {
    done = 0;
    while (done < count) {
        const ssize_t got = transfer(buffer + done, count - done, done);
        if (got < 0) {
            if (errno == EINTR) continue;
            rememberErrno(errno);
            return false;
        }
        // Reaching the end is a success with done below count, so callers have to compare the two.
        if (got == 0) break;
        done += static_cast<size_t>(got);
    }
    runReaderReadHook(done);
    return true;
}

}  // namespace

bool FileReader::open(std::u16string_view path, ReadPattern pattern) {
    // The previous file is closed first, so a failed open leaves the reader closed.
    close();
    runReaderOpenHook(path);
    FolderHandle parent;
    std::u16string name;
    if (!isPlainDrivePath(path)) {
        rememberSystemError(win32_error::pathNotFound);
        return false;
    }
    // The last component is opened relative to this folder handle, since O_NOFOLLOW guards that
    // component alone.
    if (!openParentBeneath(path, parent, name)) return false;
    // Non-blocking so that a name that has become a FIFO cannot hang the
    // caller; a link in the last component fails with ELOOP.
    const int fd = ::openat(static_cast<int>(parent.native()), wideToUtf8(name).c_str(),
                            O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK | O_NOFOLLOW);
    if (fd < 0) {
        rememberErrno(errno);
        return false;
    }
    struct stat info {};
    // Queries the opened descriptor, not the path, so the check applies to the very file that will
    // be read.
    const bool queried = fstat(fd, &info) == 0;
    if (!queried || !S_ISREG(info.st_mode)) {
        // errno is recorded before the close below, which could change it.
        rememberErrno(!queried ? errno : S_ISDIR(info.st_mode) ? EISDIR : EACCES);
        ::close(fd);
        return false;
    }
    posix_fadvise(fd, 0, 0, pattern == ReadPattern::sequential ? POSIX_FADV_SEQUENTIAL : POSIX_FADV_RANDOM);
    handle_ = fd;
    return true;
}

bool FileReader::readAt(uint64_t offset, void* buffer, size_t count, size_t& bytesRead) {
    const int fd = static_cast<int>(handle_);
    // After a short transfer the offset moves on: of 10 bytes wanted at 100, if 4 arrive, the next
    // call asks for 6 at 104. The position used by read stays untouched.
    return fill([&](char* to, size_t want, size_t done) { return pread(fd, to, want, static_cast<off_t>(offset + done)); },
                static_cast<char*>(buffer), count, bytesRead);
}

bool FileReader::read(void* buffer, size_t count, size_t& bytesRead) {
    const int fd = static_cast<int>(handle_);
    return fill([&](char* to, size_t want, size_t) { return ::read(fd, to, want); }, static_cast<char*>(buffer), count,
                bytesRead);
}

bool FileReader::size(uint64_t& bytes) const {
    struct stat info {};
    if (fstat(static_cast<int>(handle_), &info) != 0) {
        rememberErrno(errno);
        return false;
    }
    bytes = static_cast<uint64_t>(info.st_size);
    return true;
}

bool FileReader::identity(FileIdentity& identity) const {
    struct stat info {};
    if (fstat(static_cast<int>(handle_), &info) != 0) {
        rememberErrno(errno);
        return false;
    }
    // An inode number is unique only within its file system, so the device number belongs to the
    // identity.
    identity = {static_cast<uint64_t>(info.st_dev), static_cast<uint64_t>(info.st_ino)};
    return true;
}

void FileReader::close() {
    if (handle_ == closedHandle) return;
    ::close(static_cast<int>(handle_));
    handle_ = closedHandle;
}
