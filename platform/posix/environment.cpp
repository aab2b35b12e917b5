/*
 * Gives the engine UTF-16 access to environment variables and finds the program's own path and the
 * user's cache folder. In reads, a variable set to an empty text counts as unset.
 */
#include "platform/environment.h"

#include <unistd.h>

#include <cstdlib>

#include "base/utf_text.h"
#include "platform/posix/drive_map.h"

namespace {

const char* variable(const char* name) {
    const char* value = std::getenv(name);
    return value != nullptr && value[0] != '\0' ? value : nullptr;
}

}  // namespace

std::optional<std::u16string> environmentVariable(std::u16string_view name) {
    const char* value = variable(wideToUtf8(name).c_str());
    if (value == nullptr) return std::nullopt;
    return utf8ToWide(value);
}

void setEnvironmentVariable(std::u16string_view name, std::optional<std::u16string_view> value) {
    const std::string key = wideToUtf8(name);
    if (value) setenv(key.c_str(), wideToUtf8(*value).c_str(), 1);
    else unsetenv(key.c_str());
    // The drive map remembers its setting after the first read, so without this call it would go
    // on using the old one.
    if (key == "KESTRION_DRIVES") reloadDriveMap();
}

std::optional<std::filesystem::path> executablePath() {
    std::string path(4096, '\0');
    const ssize_t length = readlink("/proc/self/exe", path.data(), path.size());
    // readlink cuts a long path without an error, so a completely filled buffer is treated as a
    // failure.
    if (length <= 0 || static_cast<size_t>(length) >= path.size()) return std::nullopt;
    path.resize(static_cast<size_t>(length));
    return std::filesystem::path(path);
}

std::optional<std::filesystem::path> userCacheBase() {
    // A relative XDG_CACHE_HOME is invalid and ignored, as the base directory rules say.
    if (const char* cache = variable("XDG_CACHE_HOME"); cache != nullptr && cache[0] == '/') {
        return std::filesystem::path(cache);
    }
    if (const char* home = variable("HOME"); home != nullptr && home[0] == '/') {
        return std::filesystem::path(home) / ".cache";
    }
    return std::nullopt;
}
