#include "engine/cache/cache_location.h"

#include "engine/core/drive_letter.h"
#include "platform/environment.h"

namespace {

// Longer paths would leave too little room for the file name under MAX_PATH.
constexpr size_t longestFolder = 259;

bool fits(const std::filesystem::path& path) { return path.native().size() <= longestFolder; }

}  // namespace

std::filesystem::path cacheFolder() {
    if (const auto base = userCacheBase(); base && fits(*base)) return *base / "Kestrion" / "Cache";
    if (const auto executable = executablePath(); executable && fits(*executable)) {
        return executable->parent_path() / "Cache";
    }
    return temporaryFolder().value_or(std::filesystem::path()) / "Kestrion" / "Cache";
}

std::u16string cacheFileName(char16_t driveLetter, bool includeDirectories, bool allDrives) {
    // Normalized here as well: the letter becomes part of a path.
    std::u16string name = u"index-";
    if (allDrives) name += u"all-drives";
    else name += normalizeDriveLetter(driveLetter);
    name += includeDirectories ? u"-with-dirs" : u"-files-only";
    name += u".bin";
    return name;
}

std::filesystem::path cacheFilePath(char16_t driveLetter, bool includeDirectories, bool allDrives) {
    return cacheFolder() / std::filesystem::path(cacheFileName(driveLetter, includeDirectories, allDrives));
}
