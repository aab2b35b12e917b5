#include "engine/cache/exclusions_file.h"

#include <algorithm>
#include <fstream>
#include <string>
#include <system_error>

#include "engine/cache/cache_location.h"
#include "engine/index/index_exclusions.h"

namespace {

// More than any list of patterns a person keeps.
constexpr size_t largestFile = 1 << 20;

std::string readText(const std::filesystem::path& path) {
    std::string text;
    std::ifstream in(path, std::ios::binary);
    if (!in) return text;
    text.resize(largestFile);
    in.read(text.data(), static_cast<std::streamsize>(text.size()));
    text.resize(static_cast<size_t>(in.gcount()));
    return text;
}

bool holdsAll(const std::vector<std::u16string>& patterns, const std::vector<std::u16string>& of) {
    return std::all_of(of.begin(), of.end(), [&](const std::u16string& pattern) {
        return std::find(patterns.begin(), patterns.end(), pattern) != patterns.end();
    });
}

// The cache files (index-*.bin, in the folder and the drives' subfolders).
void removeCacheFiles(const std::filesystem::path& folder) {
    std::error_code error;
    std::vector<std::filesystem::path> files;
    for (std::filesystem::recursive_directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
        const std::string name = it->path().filename().string();
        if (it->is_regular_file(error) && name.starts_with("index-") && name.ends_with(".bin")) files.push_back(it->path());
    }
    for (const std::filesystem::path& file : files) std::filesystem::remove(file, error);
}

}  // namespace

std::filesystem::path exclusionsFilePath() { return cacheFolder() / "exclusions.txt"; }

void readIndexExclusions() {
    const std::filesystem::path folder = cacheFolder();
    const std::string text = readText(exclusionsFilePath());
    ExclusionList list = parseExclusions(text);
    // The cache files hold nothing a pattern left out: once one is gone from
    // the list, only a new index can bring its entries back.
    const std::filesystem::path applied = folder / "exclusions.applied";
    const ExclusionList before = parseExclusions(readText(applied));
    if (!holdsAll(list.names, before.names) || !holdsAll(list.paths, before.paths)) removeCacheFiles(folder);
    if (text != readText(applied)) {
        std::error_code error;
        std::filesystem::create_directories(folder, error);
        std::ofstream(applied, std::ios::binary | std::ios::trunc) << text;
    }
    setIndexExclusions(std::move(list));
}
