#include "platform/posix/drive_map.h"

#include <cstdlib>
#include <string_view>

#include "engine/core/text.h"
#include "platform/native_path.h"

std::vector<MappedDrive> driveMap() {
    std::vector<MappedDrive> drives;
    const char* setting = std::getenv("KESTRION_DRIVES");
    std::string_view rest = setting ? setting : "";
    while (!rest.empty()) {
        const size_t end = rest.find(';');
        std::string_view pair = rest.substr(0, end);
        rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 1);
        const size_t equals = pair.find('=');
        if (equals != 1) continue;
        char letter = pair[0];
        if (letter >= 'a' && letter <= 'z') letter = static_cast<char>(letter - 'a' + 'A');
        if (letter < 'A' || letter > 'Z') continue;
        std::string folder(pair.substr(2));
        if (folder.empty() || folder[0] != '/') continue;
        while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
        std::erase_if(drives, [&](const MappedDrive& drive) { return drive.letter == letter; });
        drives.push_back({static_cast<char16_t>(letter), folder});
    }
    if (drives.empty()) drives.push_back({u'C', "/"});
    return drives;
}

NativePath toNativePath(std::u16string_view path) {
    if (path.size() < 2 || path[1] != u':') return {};
    char16_t letter = path[0];
    if (letter >= u'a' && letter <= u'z') letter = static_cast<char16_t>(letter - u'a' + u'A');
    for (const MappedDrive& drive : driveMap()) {
        if (drive.letter != letter) continue;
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
    const MappedDrive* best = nullptr;
    const std::vector<MappedDrive> drives = driveMap();  // best points into it
    for (const MappedDrive& drive : drives) {
        const std::string& folder = drive.folder;
        const bool holds = folder == "/" ? !path.empty() && path[0] == '/'
                                         : path.compare(0, folder.size(), folder) == 0 &&
                                               (path.size() == folder.size() || path[folder.size()] == '/');
        if (holds && (best == nullptr || folder.size() > best->folder.size())) best = &drive;
    }
    if (best == nullptr) return {};
    std::string rest = best->folder == "/" ? path.substr(1) : path.substr(std::min(path.size(), best->folder.size() + 1));
    for (char& c : rest) {
        if (c == '/') c = '\\';
    }
    std::u16string windows{best->letter, u':', u'\\'};
    windows += utf8ToWide(rest);
    return windows;
}
