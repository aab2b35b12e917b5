#include "platform/folder_listing.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "base/utf_text.h"
#include "base/win32_errors.h"
#include "platform/handle_walk.h"
#include "platform/posix/errno_codes.h"
#include "platform/posix/statx_attributes.h"

namespace {

// Kernel and pseudo file systems: their folders hold interfaces, not files,
// and some (proc) are endless or change while they are read.
bool isVirtualFileSystem(std::string_view type) {
    static constexpr std::string_view types[] = {
        "proc",     "sysfs",      "devtmpfs", "devpts",  "cgroup",      "cgroup2", "tracefs",
        "debugfs",  "securityfs", "pstore",   "bpf",     "configfs",    "fusectl", "mqueue",
        "hugetlbfs", "binfmt_misc", "efivarfs", "selinuxfs", "autofs",  "rpc_pipefs", "nsfs",
    };
    return std::find(std::begin(types), std::end(types), type) != std::end(types);
}

// Device numbers of the virtual mounts, from /proc/self/mountinfo lines:
// "id parent major:minor root mountpoint options [tags] - type source ...".
std::vector<dev_t> virtualMountDevices() {
    std::vector<dev_t> devices;
    std::ifstream mounts("/proc/self/mountinfo");
    std::string line;
    while (std::getline(mounts, line)) {
        const size_t dash = line.find(" - ");
        if (dash == std::string::npos) continue;
        const size_t typeStart = dash + 3;
        const std::string_view type =
            std::string_view(line).substr(typeStart, line.find(' ', typeStart) - typeStart);
        if (!isVirtualFileSystem(type)) continue;
        unsigned major = 0, minor = 0;
        const size_t third = line.find(' ', line.find(' ') + 1);
        if (third == std::string::npos || std::sscanf(line.c_str() + third + 1, "%u:%u", &major, &minor) != 2) continue;
        devices.push_back(makedev(major, minor));
    }
    return devices;
}

constexpr size_t bufferSize = 64 * 1024;

// Engine paths are UTF-16 with the backslash as separator: a name with bytes
// that are not UTF-8 would become U+FFFD and one with a backslash would read
// as two names, so either would stand for some other file. Such names are
// left out, and with them everything below them.
bool isCarriedName(std::string_view name) {
    return name.find('\\') == std::string_view::npos && isWellFormedUtf8(name);
}

}  // namespace

struct FolderListing::State {
    bool withDetails = false;
    int fd = -1;
    std::vector<dev_t> virtualDevices = virtualMountDevices();
    std::unique_ptr<char[]> buffer = std::make_unique_for_overwrite<char[]>(bufferSize);
    size_t filled = 0;
    size_t offset = 0;
    size_t leftOut = 0;
    std::u16string name;
    DriveRootCache root;  // a walk lists folder after folder of one drive
};

FolderListing::FolderListing(bool withDetails) : state_(std::make_unique<State>()) {
    state_->withDetails = withDetails;
}
FolderListing::~FolderListing() { close(); }

bool FolderListing::open(std::u16string_view folder) {
    close();
    // Through the handle walk: a folder on the way swapped for a link after
    // it was listed is not entered.
    FolderHandle handle;
    if (!openFolderBeneath(folder, handle, &state_->root)) return false;
    const int fd = static_cast<int>(handle.release());
    struct stat info {};
    if (fstat(fd, &info) == 0 && std::find(state_->virtualDevices.begin(), state_->virtualDevices.end(),
                                           info.st_dev) != state_->virtualDevices.end()) {
        ::close(fd);
        rememberSystemError(win32_error::accessDenied);
        return false;
    }
    state_->fd = fd;
    state_->filled = 0;
    state_->offset = 0;
    state_->leftOut = 0;
    return true;
}

size_t FolderListing::leftOut() const { return state_->leftOut; }

bool FolderListing::next(FolderEntry& entry) {
    State& s = *state_;
    if (s.fd < 0) return false;
    const dirent64* record = nullptr;
    for (bool first = true;; first = false) {
        if (!first) ++s.leftOut;
        if (s.offset >= s.filled) {
            const ssize_t read = getdents64(s.fd, s.buffer.get(), bufferSize);
            if (read <= 0) {
                if (read < 0) rememberErrno(errno);
                return false;
            }
            s.filled = static_cast<size_t>(read);
            s.offset = 0;
        }
        record = reinterpret_cast<const dirent64*>(s.buffer.get() + s.offset);
        s.offset += record->d_reclen;
        if (isCarriedName(record->d_name)) break;
    }

    s.name.clear();
    appendWide(s.name, record->d_name);
    entry.name = s.name;
    entry.isDirectory = false;
    entry.isReparsePoint = false;
    entry.detailsKnown = false;

    unsigned char type = record->d_type;
    struct stat info {};
    if (s.withDetails) {
        // One statx relative to the open folder gives the type as well.
        struct statx details {};
        if (statx(s.fd, record->d_name, AT_SYMLINK_NOFOLLOW | AT_NO_AUTOMOUNT, statxAttributeMask, &details) == 0) {
            FileAttributes attributes;
            attributesFromStatx(details, attributes);
            entry.detailsKnown = true;
            entry.size = attributes.size;
            entry.creationTime = attributes.creationTime;
            entry.lastWriteTime = attributes.lastWriteTime;
            type = S_ISDIR(details.stx_mode) ? DT_DIR : S_ISLNK(details.stx_mode) ? DT_LNK : DT_REG;
        }
    }
    if (type == DT_UNKNOWN) {
        // Some file systems leave the type to a stat of the entry.
        if (fstatat(s.fd, record->d_name, &info, AT_SYMLINK_NOFOLLOW) == 0) {
            type = S_ISDIR(info.st_mode) ? DT_DIR : S_ISLNK(info.st_mode) ? DT_LNK : DT_REG;
        }
    }
    if (type == DT_DIR) {
        entry.isDirectory = true;
    } else if (type == DT_LNK) {
        // A link is recorded, never entered; it counts as a folder when its
        // target is one, as a directory link does on Windows.
        entry.isReparsePoint = true;
        entry.isDirectory = fstatat(s.fd, record->d_name, &info, 0) == 0 && S_ISDIR(info.st_mode);
        if (entry.isDirectory) entry.size = 0;  // a folder's size, as the record of a folder has
    }
    return true;
}

void FolderListing::close() {
    if (state_->fd >= 0) ::close(state_->fd);
    state_->fd = -1;
}
