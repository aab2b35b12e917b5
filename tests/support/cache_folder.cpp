/*
 * Sets environment variables for a scope and puts the old values back in reverse order, so a
 * variable set twice ends with its first value. Only the name's pointer is kept, so the name must
 * outlive the scope. ScopedCacheFolder declares tree before environment, hence the variables are
 * restored before tree is destroyed.
 */
#include "tests/support/cache_folder.h"

#include "platform/environment.h"

const char16_t* cacheBaseVariable() {
#if defined(_WIN32)
    return u"LOCALAPPDATA";
#else
    return u"XDG_CACHE_HOME";
#endif
}

ScopedEnvironment::~ScopedEnvironment() {
    for (auto it = saved_.rbegin(); it != saved_.rend(); ++it) {
        if (it->second) setEnvironmentVariable(it->first, std::u16string_view(*it->second));
        else setEnvironmentVariable(it->first, std::nullopt);
    }
}

void ScopedEnvironment::set(const char16_t* name, std::optional<std::u16string> value) {
    saved_.emplace_back(name, environmentVariable(name));
    if (value) setEnvironmentVariable(name, std::u16string_view(*value));
    else setEnvironmentVariable(name, std::nullopt);
}

ScopedCacheFolder::ScopedCacheFolder() { environment.set(cacheBaseVariable(), tree.nativePath().u16string()); }

std::filesystem::path ScopedCacheFolder::folder() const { return tree.nativePath() / "Kestrion" / "Cache"; }
