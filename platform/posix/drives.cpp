/*
 * Answers questions about drive letters on POSIX: which exist, what kind of storage lies behind
 * them and which file system it carries. Each call takes a fresh copy of the drive map and, for
 * mapped folders, looks up the mount that holds them, so a mount or unmount shows at the next
 * call.
 */
#include "platform/drives.h"

#include <sys/stat.h>

#include <algorithm>
#include <fstream>
#include <sstream>

#include "base/utf_text.h"
#include "platform/posix/drive_map.h"
#include "platform/volume.h"

namespace {

struct Mount {
    std::string point;
    std::string type;
};

// The mount table entry that holds folder: the longest mount point above it.
Mount mountOf(const std::string& folder) {
    Mount best;
    std::ifstream table("/proc/self/mounts");
    std::string line;
    while (std::getline(table, line)) {
        std::istringstream fields(line);
        std::string device, point, type;
        if (!(fields >> device >> point >> type)) continue;
        const bool holds = point == "/" || folder == point ||
                           (folder.size() > point.size() && folder.compare(0, point.size(), point) == 0 &&
                            folder[point.size()] == '/');
        // With equal mount points the later line wins, as a later mount covers the earlier one.
        // The result stays empty when no line matches.
        if (holds && point.size() >= best.point.size()) best = {point, type};
    }
    return best;
}

// The result points into drives, so the caller must keep that vector alive while using it. Letters
// are compared exactly, and those in the map are upper case.
const MappedDrive* mappedDrive(const std::vector<MappedDrive>& drives, const std::u16string& root) {
    if (root.empty()) return nullptr;
    for (const MappedDrive& drive : drives) {
        if (drive.letter == root[0]) return &drive;
    }
    return nullptr;
}

bool isFolder(const std::string& path) {
    struct stat info {};
    return stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

bool isImage(const std::string& path) {
    struct stat info {};
    return stat(path.c_str(), &info) == 0 && (S_ISREG(info.st_mode) || S_ISBLK(info.st_mode));
}

}  // namespace

std::vector<std::u16string> logicalDriveRoots() {
    std::vector<std::u16string> roots;
    for (const MappedDrive& drive : driveMap()) roots.push_back(std::u16string{drive.letter, u':', u'\\'});
    std::sort(roots.begin(), roots.end());
    return roots;
}

// Gives 1 when the letter is unmapped or its target is missing, and 3 when no more specific test
// applies.
uint32_t driveTypeOf(const std::u16string& root) {
    const std::vector<MappedDrive> drives = driveMap();
    const MappedDrive* drive = mappedDrive(drives, root);
    if (drive != nullptr && drive->ntfsImage) return isImage(drive->folder) ? 3 : 1;
    if (drive == nullptr || !isFolder(drive->folder)) return 1;
    const Mount mount = mountOf(drive->folder);
    const std::string& type = mount.type;
    if (type == "nfs" || type == "nfs4" || type == "cifs" || type == "smb3" || type == "sshfs" ||
        type == "fuse.sshfs" || type == "9p") {
        return 4;
    }
    if (type == "iso9660" || type == "udf") return 5;
    if (type == "tmpfs" || type == "ramfs") return 6;
    // Comes after the tests by type, so a disc with iso9660 mounted at /media/disc gives 5, while
    // an ext4 stick at /media/stick gives 2.
    if (mount.point.rfind("/media/", 0) == 0 || mount.point.rfind("/run/media/", 0) == 0) return 2;
    return 3;
}

bool fileSystemOf(const std::u16string& root, std::u16string& name) {
    // A registered volume provider takes precedence over the drive map. An empty root asks for
    // letter 0.
    if (auto provider = volumeProviderFor(root.empty() ? u'\0' : root[0])) {
        name = provider->fileSystem;
        return true;
    }
    const std::vector<MappedDrive> drives = driveMap();
    const MappedDrive* drive = mappedDrive(drives, root);
    if (drive != nullptr && drive->ntfsImage) {
        // Named by its mapping; whether the bytes really are NTFS shows when it is indexed.
        if (!isImage(drive->folder)) return false;
        name = u"NTFS";
        return true;
    }
    if (drive == nullptr || !isFolder(drive->folder)) return false;
    const Mount mount = mountOf(drive->folder);
    if (mount.type.empty()) return false;
    name = utf8ToWide(mount.type);
    return true;
}

std::u16string imageDriveLetters() {
    std::u16string letters;
    for (const MappedDrive& drive : driveMap()) {
        if (drive.ntfsImage) letters.push_back(drive.letter);
    }
    return letters;
}
