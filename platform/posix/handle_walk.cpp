#include "platform/handle_walk.h"

#include <fcntl.h>
#include <linux/openat2.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <vector>

#include "base/utf_text.h"
#include "base/win32_errors.h"
#include "platform/native_path.h"
#include "platform/posix/errno_codes.h"

namespace {

constexpr int folderFlags = O_RDONLY | O_DIRECTORY | O_CLOEXEC | O_NOFOLLOW;

std::atomic<bool>& perComponentOnly() {
    static std::atomic<bool> value{false};
    return value;
}

// Known to fail with ENOSYS once, so later walks go per component at once.
std::atomic<bool>& noOpenat2() {
    static std::atomic<bool> value{false};
    return value;
}

// A part that could not be opened as a folder: a link says 1921 (ELOOP),
// anything else the system's code.
int failedPart(int dirfd, const std::string& part, int error) {
    struct stat info {};
    if ((error == ENOTDIR || error == ELOOP) && fstatat(dirfd, part.c_str(), &info, AT_SYMLINK_NOFOLLOW) == 0) {
        return S_ISLNK(info.st_mode) ? ELOOP : ENOTDIR;
    }
    return error;
}

// -1 with errno when the kernel has no openat2 (ENOSYS) or the call failed.
int openBeneath(int root, const std::string& relative) {
    open_how how{};
    how.flags = folderFlags;
    how.resolve = RESOLVE_BENEATH | RESOLVE_NO_SYMLINKS | RESOLVE_NO_MAGICLINKS;
    for (;;) {
        const long fd = syscall(SYS_openat2, root, relative.c_str(), &how, sizeof how);
        if (fd >= 0 || errno != EINTR) return static_cast<int>(fd);
    }
}

// relative: the parts joined by '/', none empty, "." or "..".
int openPerComponent(int root, const std::string& relative) {
    int current = root;
    std::string part;
    for (size_t start = 0; start < relative.size();) {
        size_t end = relative.find('/', start);
        if (end == std::string::npos) end = relative.size();
        part.assign(relative, start, end - start);
        start = end + 1;
        const int next = ::openat(current, part.c_str(), folderFlags);
        const int error = next < 0 ? failedPart(current, part, errno) : 0;
        if (current != root) ::close(current);
        if (next < 0) {
            errno = error;
            return -1;
        }
        current = next;
    }
    return current == root ? ::dup(root) : current;
}

}  // namespace

void FolderHandle::reset(intptr_t handle) {
    if (handle_ != closed) ::close(static_cast<int>(handle_));
    handle_ = handle;
}

void setPerComponentWalkForTesting(bool perComponent) { perComponentOnly().store(perComponent); }

bool openFolderBeneath(std::u16string_view folder, FolderHandle& handle, DriveRootCache* cache) {
    handle.reset();
    std::vector<std::u16string_view> wide;
    if (!splitBeneathRoot(folder, wide)) {
        rememberSystemError(win32_error::pathNotFound);
        return false;
    }
    std::string relative;
    for (std::u16string_view part : wide) {
        if (!relative.empty()) relative += '/';
        appendUtf8(relative, part);
    }
    // The drive's own folder is the one place a path string is trusted: the
    // drive map resolved it once, and everything else is below it.
    const NativePath rootPath = toNativePath(folder.substr(0, 3));
    if (rootPath.empty()) {
        rememberSystemError(win32_error::pathNotFound);
        return false;
    }
    FolderHandle opened;
    if (cache == nullptr || !cache->root.isOpen() || cache->key != rootPath) {
        opened.reset(::open(rootPath.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
        if (!opened.isOpen()) {
            rememberErrno(errno);
            return false;
        }
        if (cache != nullptr) {
            cache->key = rootPath;
            cache->root = std::move(opened);
        }
    }
    const int root = static_cast<int>(cache != nullptr ? cache->root.native() : opened.native());
    if (relative.empty()) {
        handle.reset(::dup(root));
        if (!handle.isOpen()) rememberErrno(errno);
        return handle.isOpen();
    }
    int fd = -1;
    int error = 0;
    if (!perComponentOnly().load(std::memory_order_relaxed) && !noOpenat2().load(std::memory_order_relaxed)) {
        fd = openBeneath(root, relative);
        error = errno;
        if (fd < 0 && error == ENOSYS) noOpenat2().store(true);
    }
    // Per component without openat2 (or where a sandbox refuses it with
    // EPERM), for paths longer than one call takes, and to tell a link in the
    // last part (which O_DIRECTORY reports as ENOTDIR) from a file.
    if (fd < 0 && (error == 0 || error == ENOSYS || error == EPERM || error == ENAMETOOLONG || error == ENOTDIR)) {
        fd = openPerComponent(root, relative);
        error = errno;
    }
    if (fd < 0) {
        rememberErrno(error);
        return false;
    }
    handle.reset(fd);
    return true;
}

bool lookAtItem(const FolderHandle& parent, std::u16string_view name, ItemLook& look) {
    const int folder = static_cast<int>(parent.native());
    const std::string native = wideToUtf8(name);
    struct stat info {};
    if (fstatat(folder, native.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0) {
        rememberErrno(errno);
        return false;
    }
    look.isLink = S_ISLNK(info.st_mode);
    look.isDirectory = S_ISDIR(info.st_mode);
    if (look.isLink) {
        // A link counts as a folder when its target is one, as a directory
        // link does on Windows; it is never entered either way.
        struct stat target {};
        look.isDirectory = fstatat(folder, native.c_str(), &target, 0) == 0 && S_ISDIR(target.st_mode);
    }
    look.identity = {static_cast<uint64_t>(info.st_dev), static_cast<uint64_t>(info.st_ino)};
    return true;
}
