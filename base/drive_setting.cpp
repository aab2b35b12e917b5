/*
 * Cuts the setting at each ';' and keeps the usable pairs in a list that holds a letter once at
 * most.
 */
#include "base/drive_setting.h"

#include "base/ascii.h"

namespace {

constexpr std::string_view ntfsImagePrefix = "ntfs:";

}  // namespace

std::vector<DriveSetting> parseDriveSetting(std::string_view setting) {
    std::vector<DriveSetting> drives;
    std::string_view rest = setting;
    while (!rest.empty()) {
        const size_t end = rest.find(';');
        std::string_view pair = rest.substr(0, end);
        // Without the npos case, end + 1 would wrap to 0 and the loop would never finish.
        rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 1);
        if (pair.size() < 2 || pair[1] != '=') continue;
        const char letter = asciiUpper(pair[0]);
        if (letter < 'A' || letter > 'Z') continue;
        std::string folder(pair.substr(2));
        const bool ntfsImage = folder.starts_with(ntfsImagePrefix);
        // The prefix goes first, so the check for an absolute path sees the image's own path.
        if (ntfsImage) folder.erase(0, ntfsImagePrefix.size());
        if (folder.empty() || folder[0] != '/') continue;
        while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
        // "C=/a;D=/b;C=/c" therefore gives D, then C with /c.
        std::erase_if(drives, [&](const DriveSetting& drive) { return drive.letter == letter; });
        drives.push_back({static_cast<char16_t>(letter), folder, ntfsImage});
    }
    if (drives.empty()) drives.push_back({u'C', "/"});
    return drives;
}
