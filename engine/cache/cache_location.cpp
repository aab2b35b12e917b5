#include "engine/cache/cache_location.h"

#include <cstdio>

#include "base/drive_letter.h"
#include "platform/drives.h"
#include "platform/environment.h"

namespace {

// Longer paths would leave too little room for the file name under MAX_PATH.
constexpr size_t longestFolder = 259;

bool fits(const std::filesystem::path& path) { return path.native().size() <= longestFolder; }

// FNV-1a, 64 bits: a short, stable folder name for a long identity.
uint64_t identityHash(const std::string& identity) {
    uint64_t hash = 14695981039346656037ull;
    for (const char c : identity) {
        hash ^= static_cast<unsigned char>(c);
        hash *= 1099511628211ull;
    }
    return hash;
}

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
    std::filesystem::path folder = cacheFolder();
    // Where a letter stands for a chosen folder (POSIX), each folder keeps its
    // own files: a letter mapped elsewhere never finds the old folder's rows.
    if (const std::string identity = driveIdentity(driveLetter, allDrives); !identity.empty()) {
        char name[32];
        std::snprintf(name, sizeof name, "drive-%016llx", static_cast<unsigned long long>(identityHash(identity)));
        folder /= name;
    }
    return folder / std::filesystem::path(cacheFileName(driveLetter, includeDirectories, allDrives));
}
