#include "platform/item_removal.h"

#include <fcntl.h>
#include <glib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <string>

#include "base/utf_text.h"
#include "base/win32_errors.h"
#include "platform/native_path.h"
#include "platform/posix/errno_codes.h"
#include "platform/system_errors.h"

// The Recycle Bin is the freedesktop Trash, done relative to folder handles:
// the item is renamed from its verified folder into the trash of its own
// file system (the home trash when it lies on the same one, else the top
// folder's .Trash/UID or .Trash-UID), after its info file has reserved the
// name. A path-based trash call would resolve the item's folders again and
// follow a link swapped in meanwhile.

namespace {

int descriptor(const FolderHandle& handle) { return static_cast<int>(handle.native()); }

uint32_t codeFromErrno(int error) {
    // No trash can on this item's file system.
    if (error == EXDEV) return win32_error::notSupported;
    return win32CodeFromErrno(error);
}

// A folder below an open one, made (0700) when missing; never a link.
bool openOrMakeFolder(int at, const char* name, FolderHandle& folder) {
    constexpr int flags = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;
    int fd = ::openat(at, name, flags);
    if (fd < 0 && errno == ENOENT) {
        if (::mkdirat(at, name, 0700) != 0 && errno != EEXIST) return false;
        fd = ::openat(at, name, flags);
    }
    if (fd < 0) return false;
    folder.reset(fd);
    return true;
}

bool ownedByUs(const FolderHandle& folder) {
    struct stat info {};
    return fstat(descriptor(folder), &info) == 0 && info.st_uid == geteuid();
}

struct TrashFolders {
    FolderHandle files;
    FolderHandle info;
};

bool openTrashParts(int trash, TrashFolders& folders) {
    return openOrMakeFolder(trash, "files", folders.files) && openOrMakeFolder(trash, "info", folders.info);
}

std::string userDataFolder() {
    const char* data = std::getenv("XDG_DATA_HOME");
    if (data != nullptr && data[0] == '/') return data;
    const char* home = std::getenv("HOME");
    return std::string(home != nullptr ? home : "") + "/.local/share";
}

// The home trash, when it lies on the item's file system.
bool openHomeTrash(uint64_t device, TrashFolders& folders) {
    const std::string data = userDataFolder();
    if (g_mkdir_with_parents(data.c_str(), 0700) != 0) return false;
    FolderHandle top(::open(data.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    struct stat info {};
    if (!top.isOpen() || fstat(descriptor(top), &info) != 0 || static_cast<uint64_t>(info.st_dev) != device) {
        return false;
    }
    FolderHandle trash;
    return openOrMakeFolder(descriptor(top), "Trash", trash) && openTrashParts(descriptor(trash), folders);
}

// The top folder of the item's file system, found by going up from the
// item's own folder handle while the folder above is on the same device.
FolderHandle topFolderOf(const FolderHandle& parent, uint64_t device) {
    FolderHandle current(::dup(descriptor(parent)));
    while (current.isOpen()) {
        FolderHandle above(::openat(descriptor(current), "..", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
        struct stat here {}, up {};
        if (!above.isOpen() || fstat(descriptor(current), &here) != 0 || fstat(descriptor(above), &up) != 0) break;
        if (static_cast<uint64_t>(up.st_dev) != device || (up.st_ino == here.st_ino && up.st_dev == here.st_dev)) break;
        current = std::move(above);
    }
    return current;
}

// $topdir/.Trash/UID when .Trash is a real folder with the sticky bit, else
// $topdir/.Trash-UID, as the freedesktop rules say.
bool openTopTrash(const FolderHandle& parent, uint64_t device, TrashFolders& folders) {
    const FolderHandle top = topFolderOf(parent, device);
    if (!top.isOpen()) return false;
    const std::string uid = std::to_string(geteuid());
    FolderHandle shared(::openat(descriptor(top), ".Trash", O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    struct stat info {};
    if (shared.isOpen() && fstat(descriptor(shared), &info) == 0 && (info.st_mode & S_ISVTX) != 0) {
        FolderHandle own;
        if (openOrMakeFolder(descriptor(shared), uid.c_str(), own) && ownedByUs(own) &&
            openTrashParts(descriptor(own), folders)) {
            return true;
        }
    }
    FolderHandle own;
    return openOrMakeFolder(descriptor(top), (".Trash-" + uid).c_str(), own) && ownedByUs(own) &&
           openTrashParts(descriptor(own), folders);
}

std::string trashInfo(const std::string& originalPath) {
    char* escaped = g_uri_escape_string(originalPath.c_str(), "/", FALSE);
    char date[32] = "";
    const std::time_t now = std::time(nullptr);
    std::tm local {};
    if (localtime_r(&now, &local) != nullptr) std::strftime(date, sizeof date, "%Y-%m-%dT%H:%M:%S", &local);
    std::string text = "[Trash Info]\nPath=";
    text += escaped;
    text += "\nDeletionDate=";
    text += date;
    text += "\n";
    g_free(escaped);
    return text;
}

bool writeAll(int fd, const std::string& text) {
    size_t done = 0;
    while (done < text.size()) {
        const ssize_t wrote = ::write(fd, text.data() + done, text.size() - done);
        if (wrote < 0 && errno == EINTR) continue;
        if (wrote <= 0) return false;
        done += static_cast<size_t>(wrote);
    }
    return true;
}

bool moveNoReplace(int fromFolder, const char* from, int toFolder, const char* to) {
    if (::renameat2(fromFolder, from, toFolder, to, RENAME_NOREPLACE) == 0) return true;
    // File systems without RENAME_NOREPLACE: the info file, made exclusively,
    // already reserved the name.
    return errno == EINVAL && ::renameat(fromFolder, from, toFolder, to) == 0;
}

bool sameItem(int folder, const char* name, const FileIdentity& expected) {
    struct stat info {};
    return fstatat(folder, name, &info, AT_SYMLINK_NOFOLLOW) == 0 &&
           FileIdentity{static_cast<uint64_t>(info.st_dev), static_cast<uint64_t>(info.st_ino)} == expected;
}

// Reserves a name in the trash with its info file, then renames the item
// into it; the info file goes again if the item cannot follow.
uint32_t moveIntoTrash(const FolderHandle& parent, const std::string& name, const std::string& originalPath,
                       const FileIdentity& expected, const TrashFolders& trash) {
    const std::string info = trashInfo(originalPath);
    constexpr int tries = 10000;
    for (int n = 1; n <= tries; ++n) {
        const std::string candidate = n == 1 ? name : name + "." + std::to_string(n);
        const std::string infoName = candidate + ".trashinfo";
        const int fd = ::openat(descriptor(trash.info), infoName.c_str(),
                                O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (fd < 0 && errno == EEXIST) continue;
        if (fd < 0) return codeFromErrno(errno);
        const bool written = writeAll(fd, info);
        const int writeError = errno;
        ::close(fd);
        if (!written) {
            ::unlinkat(descriptor(trash.info), infoName.c_str(), 0);
            return codeFromErrno(writeError);
        }
        if (!moveNoReplace(descriptor(parent), name.c_str(), descriptor(trash.files), candidate.c_str())) {
            const int error = errno;
            ::unlinkat(descriptor(trash.info), infoName.c_str(), 0);
            if (error == EEXIST) continue;
            return codeFromErrno(error);
        }
        // The name may have been given to another item between the look and
        // the move: that one goes back, and nothing was recycled.
        if (!sameItem(descriptor(trash.files), candidate.c_str(), expected)) {
            moveNoReplace(descriptor(trash.files), candidate.c_str(), descriptor(parent), name.c_str());
            ::unlinkat(descriptor(trash.info), infoName.c_str(), 0);
            return win32_error::cannotResolveName;
        }
        return 0;
    }
    return win32_error::alreadyExists;
}

}  // namespace

RemovalResult moveToRecycleBin(std::u16string_view path, const FileIdentity& expected) {
    FolderHandle parent;
    std::u16string name;
    if (!openParentBeneath(path, parent, name)) return RemovalResult{lastSystemError(), false};
    ItemLook look;
    if (!lookAtItem(parent, name, look)) return RemovalResult{lastSystemError(), false};
    if (!(look.identity == expected)) return RemovalResult{win32_error::cannotResolveName, false};
    TrashFolders trash;
    if (!openHomeTrash(look.identity.volume, trash) && !openTopTrash(parent, look.identity.volume, trash)) {
        return RemovalResult{win32_error::notSupported, false};
    }
    return RemovalResult{moveIntoTrash(parent, wideToUtf8(name), toNativePath(path), expected, trash), false};
}

uint32_t removeFileOrLink(std::u16string_view path, bool) {
    FolderHandle parent;
    std::u16string name;
    if (!openParentBeneath(path, parent, name)) return lastSystemError();
    // unlinkat never follows a link and refuses folders.
    return ::unlinkat(descriptor(parent), wideToUtf8(name).c_str(), 0) == 0 ? 0 : win32CodeFromErrno(errno);
}

uint32_t removeEmptyFolder(std::u16string_view path) {
    FolderHandle parent;
    std::u16string name;
    if (!openParentBeneath(path, parent, name)) return lastSystemError();
    const std::string native = wideToUtf8(name);
    if (::unlinkat(descriptor(parent), native.c_str(), AT_REMOVEDIR) == 0) return 0;
    const int error = errno;
    // A folder swapped for a link is refused (ENOTDIR) and kept, as a link.
    struct stat info {};
    if (error == ENOTDIR && fstatat(descriptor(parent), native.c_str(), &info, AT_SYMLINK_NOFOLLOW) == 0 &&
        S_ISLNK(info.st_mode)) {
        return win32_error::cannotResolveName;
    }
    return win32CodeFromErrno(error);
}
