/*
 * Turns the modification time of a request's cache file into a phrase such as "saved 5 minutes
 * ago". The file name follows from the request's scope and folder setting; the cache folder and
 * its drive- subfolders are searched for it, and the newest hit decides.
 */
#include "cli/cache_age.h"

#include <chrono>
#include <system_error>

#include "base/drive_letter.h"

namespace {

std::string unitsAgo(long long count, const char* unit) {
    return "saved " + std::to_string(count) + " " + unit + (count == 1 ? "" : "s") + " ago";
}

}  // namespace

std::string cacheAgeText(const IndexRequest& request) {
    const std::optional<std::filesystem::path> base = userCacheBaseFolder();
    if (!base) return "of unknown age";
    const char letter = static_cast<char>(normalizeDriveLetter(request.drive.c_str()));
    const std::string name = std::string("index-") + (request.allDrives ? std::string("all-drives") : std::string(1, letter)) +
                             (request.includeDirectories ? "-with-dirs" : "-files-only") + ".bin";
    // On Linux each drive mapping keeps its files in a drive-<hash> subfolder
    // that only the engine can name: the newest file of that name is the one
    // a search just loaded.
    const std::filesystem::path folder = *base / "Kestrion" / "Cache";
    std::error_code error;
    std::optional<std::filesystem::file_time_type> newest;
    // A file whose time cannot be read, such as one that does not exist, is passed over, so newest
    // stays empty until a candidate is found.
    const auto consider = [&](const std::filesystem::path& file) {
        std::error_code missing;
        const auto time = std::filesystem::last_write_time(file, missing);
        if (!missing && (!newest || time > *newest)) newest = time;
    };
    consider(folder / name);
    // With the error code a missing folder gives an empty loop instead of an exception.
    for (const auto& entry : std::filesystem::directory_iterator(folder, error)) {
        if (entry.path().filename().string().starts_with("drive-")) consider(entry.path() / name);
    }
    if (!newest) return "of unknown age";
    const auto written = *newest;
    const auto age = std::chrono::duration_cast<std::chrono::seconds>(std::filesystem::file_time_type::clock::now() -
                                                                      written)
                         .count();
    // Each larger unit starts at two: 119 gives 119 seconds, 120 gives 2 minutes, 7200 gives 2
    // hours. A file time ahead of the clock counts as 0 seconds.
    if (age < 120) return unitsAgo(age < 0 ? 0 : age, "second");
    if (age < 2 * 3600) return unitsAgo(age / 60, "minute");
    if (age < 2 * 86400) return unitsAgo(age / 3600, "hour");
    return unitsAgo(age / 86400, "day");
}
