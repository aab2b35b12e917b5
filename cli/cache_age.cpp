#include "cli/cache_age.h"

#include <chrono>
#include <system_error>

namespace {

std::string unitsAgo(long long count, const char* unit) {
    return "saved " + std::to_string(count) + " " + unit + (count == 1 ? "" : "s") + " ago";
}

}  // namespace

std::string cacheAgeText(const IndexRequest& request) {
    const std::optional<std::filesystem::path> base = userCacheBaseFolder();
    if (!base) return "of unknown age";
    char letter = request.drive.empty() ? 'C' : request.drive[0];
    if (letter >= 'a' && letter <= 'z') letter = static_cast<char>(letter - 'a' + 'A');
    if (letter < 'A' || letter > 'Z') letter = 'C';
    const std::string name = std::string("index-") + (request.allDrives ? std::string("all-drives") : std::string(1, letter)) +
                             (request.includeDirectories ? "-with-dirs" : "-files-only") + ".bin";
    std::error_code error;
    const auto written = std::filesystem::last_write_time(*base / "Kestrion" / "Cache" / name, error);
    if (error) return "of unknown age";
    const auto age = std::chrono::duration_cast<std::chrono::seconds>(std::filesystem::file_time_type::clock::now() -
                                                                      written)
                         .count();
    if (age < 120) return unitsAgo(age < 0 ? 0 : age, "second");
    if (age < 2 * 3600) return unitsAgo(age / 60, "minute");
    if (age < 2 * 86400) return unitsAgo(age / 3600, "hour");
    return unitsAgo(age / 86400, "day");
}
