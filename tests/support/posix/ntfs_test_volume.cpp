/*
 * Runs the NTFS tools through the shell to make, mount and list a volume in its own temp folder,
 * and points a drive letter at an image through the environment. The mounted_ flag links the
 * steps: it is set only after a mount succeeds, and it decides whether unmount() and the
 * destructor have anything to undo. Failed commands throw, except during destruction.
 */
#include "tests/support/posix/ntfs_test_volume.h"

#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <cstdlib>
#include <random>
#include <stdexcept>

#include "engine/index/file_time.h"
#include "platform/posix/drive_map.h"

namespace fs = std::filesystem;

namespace {

// Paths here are our own temp folders, quoted for the shell all the same.
std::string quoted(const fs::path& path) {
    // A single quote cannot appear inside single quotes, so it closes the string, adds an escaped
    // quote and reopens it: it's becomes 'it'\''s'.
    std::string text = "'";
    for (const char c : path.string()) text += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return text + "'";
}

void run(const std::string& command) {
    if (std::system((command + " >/dev/null 2>&1").c_str()) != 0) throw std::runtime_error("failed: " + command);
}

bool onPath(const char* tool) {
    return std::system((std::string("command -v ") + tool + " >/dev/null 2>&1").c_str()) == 0;
}

}  // namespace

std::string NtfsTestVolume::unavailableReason() {
    for (const char* tool : {"mkntfs", "ntfs-3g"}) {
        if (!onPath(tool)) return std::string(tool) + " is not installed (scripts/bootstrap installs ntfs-3g)";
    }
    if (geteuid() != 0) return "mounting an image with ntfs-3g needs root";
    if (access("/dev/fuse", R_OK | W_OK) != 0) return "/dev/fuse is not available";
    return {};
}

NtfsTestVolume::NtfsTestVolume(uint64_t megabytes, uint32_t clusterSize) {
    std::random_device random;
    folder_ = fs::temp_directory_path() / ("kestrion-ntfs-" + std::to_string(random()));
    fs::create_directories(folder_ / "mount");
    image_ = folder_ / "volume.img";
    mountPoint_ = folder_ / "mount";
    run("truncate -s " + std::to_string(megabytes) + "M " + quoted(image_));
    // -F lets mkntfs format a plain file instead of a block device.
    run("mkntfs -F -f -q -c " + std::to_string(clusterSize) + " " + quoted(image_));
    run("ntfs-3g " + quoted(image_) + " " + quoted(mountPoint_));
    mounted_ = true;
}

NtfsTestVolume::~NtfsTestVolume() {
    // Calls std::system directly because run() throws, which a destructor must not do. Unmounting
    // comes first, so that remove_all does not walk into the mounted volume.
    if (mounted_) std::system(("umount " + quoted(mountPoint_) + " >/dev/null 2>&1").c_str());
    std::error_code ignored;
    fs::remove_all(folder_, ignored);
}

void NtfsTestVolume::unmount() {
    if (!mounted_) return;
    run("umount " + quoted(mountPoint_));
    mounted_ = false;
}

std::vector<NtfsTestVolume::Listed> NtfsTestVolume::listThroughDriver() {
    // Ends the read-write mount, if there still is one, so the image is complete before it is
    // mounted again read-only.
    unmount();
    run("ntfs-3g -o ro " + quoted(image_) + " " + quoted(mountPoint_));
    mounted_ = true;
    std::vector<Listed> listed;
    for (const fs::directory_entry& entry : fs::recursive_directory_iterator(mountPoint_)) {
        struct stat info {};
        if (lstat(entry.path().c_str(), &info) != 0) throw std::runtime_error("lstat " + entry.path().string());
        uint64_t created = 0;
        // The value must be exactly eight bytes; a missing attribute returns -1 and fails the same
        // comparison.
        if (getxattr(entry.path().c_str(), "system.ntfs_crtime", &created, sizeof created) != sizeof created) {
            throw std::runtime_error("no creation time for " + entry.path().string());
        }
        const bool isDirectory = S_ISDIR(info.st_mode);
        listed.push_back({static_cast<uint64_t>(info.st_ino), fs::relative(entry.path(), mountPoint_).string(),
                          isDirectory, isDirectory ? 0 : static_cast<uint64_t>(info.st_size),
                          unixFromFileTime(created), static_cast<int64_t>(info.st_mtim.tv_sec)});
    }
    // The directory iterator is gone by now and no longer keeps the mount busy. If the loop
    // throws, mounted_ is still true and the destructor unmounts.
    unmount();
    return listed;
}

ScopedNtfsDrive::ScopedNtfsDrive(char16_t letter, const fs::path& image) {
    const char* drives = std::getenv("KESTRION_DRIVES");
    // Unset and empty are told apart, so the destructor can restore either one.
    hadPrevious_ = drives != nullptr;
    previous_ = drives ? drives : "";
    // With no earlier mappings C=/ is written out, so letter N gives C=/;N=ntfs: and the image
    // path.
    std::string value = hadPrevious_ && !previous_.empty() ? previous_ : std::string("C=/");
    value += ';';
    value += static_cast<char>(letter);
    value += "=ntfs:" + image.string();
    setenv("KESTRION_DRIVES", value.c_str(), 1);
    // The map is read again after each change to the variable, here and in the destructor. Nested
    // objects must end in reverse order, as each restores the value it found.
    reloadDriveMap();
}

ScopedNtfsDrive::~ScopedNtfsDrive() {
    if (hadPrevious_) setenv("KESTRION_DRIVES", previous_.c_str(), 1);
    else unsetenv("KESTRION_DRIVES");
    reloadDriveMap();
}
