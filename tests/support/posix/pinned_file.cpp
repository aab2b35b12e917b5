/*
 * Blocks deletion by the means that works for the current user: root is not held back by folder
 * permissions and needs the immutable flag, others lose write permission on the parent folder. The
 * two flags record what succeeded, and the destructor undoes just that.
 */
#include "tests/support/pinned_file.h"

#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

// Sets or clears the immutable flag, which stops even root from unlinking.
bool setImmutable(const fs::path& path, bool on) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) return false;
    int flags = 0;
    bool done = ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0;
    // The flags are read first so that the file's other attributes survive the write.
    if (done) {
        flags = on ? (flags | FS_IMMUTABLE_FL) : (flags & ~FS_IMMUTABLE_FL);
        done = ::ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
    }
    ::close(fd);
    return done;
}

}  // namespace

PinnedFile::PinnedFile(const fs::path& path) : path_(path) {
    if (::geteuid() == 0) {
        immutable_ = setImmutable(path, true);
    } else {
        std::error_code error;
        fs::permissions(path.parent_path(), fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write,
                        fs::perm_options::remove, error);
        folderReadOnly_ = !error;
    }
    active_ = immutable_ || folderReadOnly_;
}

PinnedFile::~PinnedFile() {
    if (immutable_) setImmutable(path_, false);
    std::error_code ignored;
    // Only the owner's write bit returns; group and others stay without it.
    if (folderReadOnly_) fs::permissions(path_.parent_path(), fs::perms::owner_write, fs::perm_options::add, ignored);
}
