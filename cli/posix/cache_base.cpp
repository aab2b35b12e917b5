/*
 * Picks the user's cache base folder from the environment, XDG_CACHE_HOME before HOME.
 */
#include <cstdlib>

#include "cli/cache_age.h"

std::optional<std::filesystem::path> userCacheBaseFolder() {
    // An empty value counts as unset here.
    if (const char* xdg = std::getenv("XDG_CACHE_HOME"); xdg != nullptr && *xdg != '\0') return xdg;
    if (const char* home = std::getenv("HOME"); home != nullptr && *home != '\0') {
        return std::filesystem::path(home) / ".cache";
    }
    return std::nullopt;
}
