#include "platform/posix/drive_map.h"

#include <climits>
#include <cstdlib>
#include <mutex>
#include <string_view>

#include "base/ascii.h"
#include "base/drive_letter.h"
#include "base/utf_text.h"
#include "platform/drives.h"
#include "platform/native_path.h"

namespace {

std::string settingInEnvironment() {
    const char* setting = std::getenv("KESTRION_DRIVES");
    return setting ? setting : "";
}

// The real folder behind a mapped one, so that a letter mapped to a link
// stands for its target, the root check sees a folder, and every path built
// from the letter stays below that one target. Empty when it cannot be
// resolved (the folder is missing).
std::string resolvedFolder(const std::string& folder) {
    char resolved[PATH_MAX];
    if (realpath(folder.c_str(), resolved) == nullptr) return {};
    return resolved;
}

// The setting as last read, and its folders once all are resolved. Never
// destroyed: detached watcher threads may still translate paths while the
// process exits.
struct DriveMapMemo {
    std::mutex lock;
    bool read = false;
    std::string setting;
    std::vector<MappedDrive> drives;
    bool resolved = false;
};

DriveMapMemo& driveMapMemo() {
    static DriveMapMemo& memo = *new DriveMapMemo();
    return memo;
}

}  // namespace

std::vector<MappedDrive> driveMap() {
    // Every path translation asks for the map, on any thread: the environment
    // is read once (another thread may be changing it), the folders resolved
    // once per setting.
    DriveMapMemo& memo = driveMapMemo();
    std::string setting;
    {
        std::lock_guard<std::mutex> guard(memo.lock);
        if (!memo.read) {
            memo.setting = settingInEnvironment();
            memo.read = true;
        }
        if (memo.resolved) return memo.drives;
        setting = memo.setting;
    }
    std::vector<MappedDrive> drives = parseDriveSetting(setting);
    bool complete = true;
    for (MappedDrive& drive : drives) {
        std::string resolved = resolvedFolder(drive.folder);
        if (resolved.empty()) complete = false;  // kept as written, resolved again once it exists
        else drive.folder = std::move(resolved);
    }
    if (complete) {
        std::lock_guard<std::mutex> guard(memo.lock);
        if (memo.setting == setting) {
            memo.drives = drives;
            memo.resolved = true;
        }
    }
    return drives;
}

void reloadDriveMap() {
    std::string setting = settingInEnvironment();
    DriveMapMemo& memo = driveMapMemo();
    std::lock_guard<std::mutex> guard(memo.lock);
    memo.setting = std::move(setting);
    memo.read = true;
    memo.drives.clear();
    memo.resolved = false;
}

std::string driveIdentity(char16_t letter, bool allDrives) {
    std::string identity;
    for (const MappedDrive& drive : driveMap()) {
        if (!allDrives && drive.letter != normalizeDriveLetter(letter)) continue;
        identity += static_cast<char>(drive.letter);
        identity += '=';
        identity += drive.folder;
        identity += '\n';
    }
    return identity;
}

NativePath toNativePath(std::u16string_view path) {
    if (path.size() < 2 || path[1] != u':') return {};
    const char16_t letter = asciiUpper(path[0]);
    for (const MappedDrive& drive : driveMap()) {
        if (drive.letter != letter) continue;
        if (drive.ntfsImage) return {};  // its files have no path here
        std::string native = drive.folder;
        std::string rest = wideToUtf8(path.substr(2));
        for (char& c : rest) {
            if (c == '\\') c = '/';
        }
        if (rest.empty() || rest == "/") return native;
        if (native != "/") native += rest[0] == '/' ? rest : "/" + rest;
        else native = rest[0] == '/' ? rest : "/" + rest;
        return native;
    }
    return {};
}

std::u16string fromNativePath(const NativePath& path) {
    // The longest mapped folder that holds the path wins (C=/ and D=/mnt/data).
    const std::vector<MappedDrive> drives = driveMap();
    const MappedDrive* best = nullptr;
    for (const MappedDrive& drive : drives) {
        if (drive.ntfsImage) continue;
        const std::string& folder = drive.folder;
        const bool holds = folder == "/" ? !path.empty() && path[0] == '/'
                                         : path.compare(0, folder.size(), folder) == 0 &&
                                               (path.size() == folder.size() || path[folder.size()] == '/');
        if (holds && (best == nullptr || folder.size() > best->folder.size())) best = &drive;
    }
    if (best == nullptr) return {};
    std::string rest = best->folder == "/" ? path.substr(1) : path.substr(std::min(path.size(), best->folder.size() + 1));
    // A name the engine's form cannot carry one to one would name another file.
    if (rest.find('\\') != std::string::npos || !isWellFormedUtf8(rest)) return {};
    for (char& c : rest) {
        if (c == '/') c = '\\';
    }
    std::u16string windows{best->letter, u':', u'\\'};
    windows += utf8ToWide(rest);
    return windows;
}
