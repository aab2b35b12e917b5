// Loading the index cache from arbitrary files: never a crash, never an
// allocation sized by an unchecked count, and whatever loads is for the
// request that was asked, and writes back to a file that loads the same.
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>

#include "engine/cache/cache_location.h"
#include "engine/cache/index_cache.h"

namespace {

const std::filesystem::path& cacheFile() {
    static const std::filesystem::path* path = [] {
        const std::filesystem::path home = std::filesystem::temp_directory_path() / ("kestrion-fuzz-" + std::to_string(getpid()));
        setenv("XDG_CACHE_HOME", home.c_str(), 1);
        auto* file = new std::filesystem::path(cacheFilePath(u'C', true, false));
        std::filesystem::create_directories(file->parent_path());
        return file;
    }();
    return *path;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    {
        std::ofstream out(cacheFile(), std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    }
    const auto index = loadIndexCache(u'C', true, false);
    if (index) {
        if (!index->includeDirectories || index->allDrives) std::abort();
        if (index->records.size() > size) std::abort();  // each record takes bytes of the file
        if (!saveIndexCache(*index)) std::abort();
        const auto again = loadIndexCache(u'C', true, false);
        if (!again || again->records.size() != index->records.size() ||
            again->directories.size() != index->directories.size()) {
            std::abort();
        }
    }
    return 0;
}
