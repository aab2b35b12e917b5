#include "cli/commands.h"

#include <atomic>
#include <chrono>
#include <cstdio>
#include <iostream>
#include <nlohmann/json.hpp>
#include <optional>
#include <thread>

#include "base/ascii.h"
#include "cli/cache_age.h"
#include "cli/console.h"
#include "cli/host_text.h"
#include "cli/progress_bar.h"
#include "include/kestrion.h"

using nlohmann::json;

namespace {

// The engine's answer as a JSON array; null (after saying so) when it is not one.
std::optional<json> engineArray(std::string_view text) {
    json parsed = json::parse(text, nullptr, false);
    if (!parsed.is_array()) {
        reportError("The engine's answer could not be read.");
        return std::nullopt;
    }
    return parsed;
}

// Takes ownership of an engine text and frees it on every path out.
struct EngineText {
    char* text;
    explicit EngineText(char* owned) : text(owned) {}
    ~EngineText() { zent_free_string(text); }
    EngineText(const EngineText&) = delete;
    EngineText& operator=(const EngineText&) = delete;
};

// File names reach a terminal with their control characters escaped, one
// row per record; redirected output keeps them exact.
struct Style {
    bool terminal = isTerminal(stdout);
    bool colour = terminal && std::getenv("NO_COLOR") == nullptr;
    std::string shown(const std::string& text) const { return terminal ? escapeControls(text) : text; }
    std::string name(const std::string& text) const {
        return colour ? "\x1b[1m" + shown(text) + "\x1b[0m" : shown(text);
    }
    std::string quiet(const std::string& text) const {
        return colour ? "\x1b[2m" + shown(text) + "\x1b[0m" : shown(text);
    }
};

std::string folderOf(const std::string& path) {
    const size_t slash = path.find_last_of("/\\");
    if (slash == std::string::npos) return path;
    return slash == 0 ? path.substr(0, 1) : path.substr(0, slash);
}

void printRows(const json& rows, bool details) {
    const Style style;
    for (const json& row : rows) {
        const std::string path = displayPath(row.value("path", ""));
        const std::string name = row.value("name", "");
        if (details) {
            const bool folder = row.value("isDirectory", false);
            char columns[64];
            std::snprintf(columns, sizeof columns, "%10s  %-16s  ",
                          folder ? "<DIR>" : formatSize(row.value("size", uint64_t{0})).c_str(),
                          formatDate(row.value("modifiedUnix", int64_t{0})).c_str());
            std::cout << columns << style.name(path) << '\n';
        } else {
            std::cout << style.name(name.empty() ? path : name) << "  " << style.quiet(folderOf(path)) << '\n';
        }
    }
}

void printTiming(const SearchTiming& timing) {
    std::cout << timing.rowCount << (timing.rowCount == 1 ? " row" : " rows");
    if (timing.matched > timing.rowCount) std::cout << " of " << timing.matched << " matches";
    std::cout << " (" << timing.inspected << " records, search " << timing.scanMs << " ms, JSON " << timing.jsonMs
              << " ms)\n";
}

// "regex:" or "re:" in any letter case.
bool hasExpressionTerm(const std::string& query) {
    const std::string lower = asciiLower(query);
    return lower.find("regex:") != std::string::npos || lower.find("re:") != std::string::npos;
}

// One search through the engine; 0 shown, 1 failed.
int searchOnce(const SearchOptions& options, const std::string& query, bool alwaysTiming) {
    const std::string errorBefore = zent_last_error();
    EngineText result(zent_search_files_json(query.c_str(), options.extensions.c_str(), options.minSize,
                                             options.maxSize, options.createdFrom, options.createdTo, options.limit,
                                             options.details, options.categoryMask));
    SearchTiming timing{};
    zent_get_last_search_timing(&timing);
    if (result.text == nullptr) {
        reportError(engineError("Search failed."));
        return 1;
    }
    const std::string text = result.text;
    // A bad expression answers "[]" with the timing left at zeros and sets the
    // last error, which no search clears: a text left by an earlier query
    // counts only when this query has an expression too.
    const std::string errorAfter = zent_last_error();
    if (text == "[]" && errorAfter == "Invalid regex query." && timing.inspected == 0 &&
        (errorBefore != errorAfter || hasExpressionTerm(query))) {
        reportError(errorAfter);
        return 1;
    }
    if (options.json) {
        std::cout << text << '\n';
        return 0;
    }
    const std::optional<json> rows = engineArray(text);
    if (!rows) return 1;
    if (rows->empty()) std::cout << "No matches\n";
    else printRows(*rows, options.details);
    if (alwaysTiming || options.timing) printTiming(timing);
    return 0;
}

void printGroups(const json& groups) {
    const Style style;
    uint64_t reclaimable = 0;
    for (const json& group : groups) {
        const uint64_t size = group.value("size", uint64_t{0});
        const uint64_t count = group.value("fileCount", uint64_t{0});
        const uint64_t saved = count > 1 ? size * (count - 1) : 0;
        reclaimable += saved;
        std::cout << count << " copies of " << formatSize(size) << ", " << formatSize(saved) << " reclaimable\n";
        size_t listed = 0;
        for (const json& file : group.value("files", json::array())) {
            std::cout << "  " << style.shown(displayPath(file.value("path", ""))) << '\n';
            ++listed;
        }
        if (count > listed) std::cout << "  ... and " << count - listed << " more\n";
    }
    std::cout << (groups.empty() ? "No duplicates\n" : "")
              << "Total reclaimable: " << formatSize(reclaimable) << " in " << groups.size()
              << (groups.size() == 1 ? " group\n" : " groups\n");
}

// The unload saves what the session followed; a save that failed is the
// engine's last error after it.
void unloadAndSave() {
    zent_unload_index();
    if (const char* failure = zent_last_error(); failure != nullptr && *failure != '\0') reportError(failure);
}

}  // namespace

bool categoryMaskOf(const std::vector<std::string>& names, uint32_t& mask) {
    static const char* const categories[] = {"video", "audio", "compressed", "image", "executable", "folder", "other"};
    mask = 0;
    for (const std::string& name : names) {
        bool known = false;
        for (uint32_t code = 0; code < std::size(categories); ++code) {
            if (name == categories[code]) {
                mask |= 1u << code;
                known = true;
            }
        }
        if (!known) return false;
    }
    return true;
}

// A one-shot search answers from the cache at once and says how old it is;
// the engine meanwhile catches up with the disk, and what it caught up with
// is saved by the unload at the end for the next run.
int runSearch(const SearchOptions& options, const std::string& query) {
    bool fromCache = false;
    if (!openIndex(options.index, &fromCache)) return 1;
    if (fromCache && options.fresh) {
        waitUntilCurrent(options.index);
        // Rows the disk could not confirm are not a fresh answer.
        if (const std::string failure = indexFailure(); !failure.empty()) {
            reportError(failure);
            zent_unload_index();
            return 1;
        }
    } else if (fromCache) {
        std::fprintf(stderr, "kestrion: answered from the index cache %s; --fresh looks at the disk first\n",
                     cacheAgeText(options.index).c_str());
    }
    const int status = searchOnce(options, query, false);
    unloadAndSave();
    return status;
}

int runInteractive(const SearchOptions& options) {
    if (!openIndex(options.index)) return 1;
    const bool terminal = isTerminal(stdin);
    if (terminal) std::cout << "Type a query; Ctrl-D ends.\n";
    int status = 0;
    while (const std::optional<std::string> line = readInputLine(terminal ? "kestrion> " : nullptr)) {
        if (line->find_first_not_of(" \t") == std::string::npos) continue;
        status = searchOnce(options, *line, true);
        std::cout << std::flush;
    }
    if (terminal) std::cout << '\n';
    unloadAndSave();
    // Scripted runs report the last query's outcome.
    return terminal ? 0 : status;
}

int runIndex(const IndexRequest& request) {
    const auto start = std::chrono::steady_clock::now();
    if (!rebuildIndex(request)) return 1;
    // A drive that could not be read keeps its last index; that is no index made now.
    if (const std::string failure = indexFailure(); !failure.empty()) {
        reportError(failure);
        return 1;
    }
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    char line[96];
    std::snprintf(line, sizeof line, "Indexed %lld records in %.2f s\n",
                  static_cast<long long>(zent_indexed_file_count()), seconds);
    std::cout << line;
    return 0;
}

int runDuplicates(const DuplicateOptions& options) {
    if (!openIndex(options.index)) return 1;
    char* found = nullptr;
    std::string failure;
    std::atomic<bool> finished{false};
    std::thread scan([&] {
        found = zent_find_duplicates_json(options.minSize, options.maxGroups, options.maxFiles);
        if (found == nullptr) failure = engineError("Duplicate scan failed.");
        finished = true;
    });
    {
        ProgressBar bar;
        while (!finished) {
            EngineText status(zent_duplicate_scan_status_json());
            const json parsed = json::parse(status.text ? status.text : "{}", nullptr, false);
            if (parsed.is_object()) {
                bar.percent(parsed.value("progressPercent", 0.0),
                            std::to_string(parsed.value("scannedFiles", 0)) + " of " +
                                std::to_string(parsed.value("totalFiles", 0)) + " files, " +
                                std::to_string(parsed.value("groupsFound", 0)) + " groups");
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
    }
    scan.join();
    EngineText result(found);
    if (result.text == nullptr) {
        reportError(failure);
        return 1;
    }
    if (options.json) {
        std::cout << result.text << '\n';
        return 0;
    }
    const std::optional<json> groups = engineArray(result.text);
    if (!groups) return 1;
    printGroups(*groups);
    return 0;
}

int runDrives(bool asJson) {
    EngineText result(zent_list_drives_json());
    if (result.text == nullptr) {
        reportError(engineError("The drives could not be listed."));
        return 1;
    }
    if (asJson) {
        std::cout << result.text << '\n';
        return 0;
    }
    const std::optional<json> drives = engineArray(result.text);
    if (!drives) return 1;
    const Style style;
    for (const json& drive : *drives) {
        char line[128];
        std::snprintf(line, sizeof line, "%s:  %-10s %-8s ", drive.value("letter", "?").c_str(),
                      drive.value("driveType", "").c_str(),
                      drive.value("filesystem", "").empty() ? "-" : drive.value("filesystem", "").c_str());
        std::cout << line << style.shown(displayPath(drive.value("path", "")))
                  << (drive.value("canOpenVolume", false) ? "  (MFT readable)" : "") << '\n';
    }
    return 0;
}

int runScanMft(const std::string& letter) {
    EngineText result(scan_mft(letter.c_str()));
    if (result.text == nullptr) {
        reportError(engineError("The volume could not be read."));
        return 1;
    }
    std::cout << result.text << '\n';
    return 0;
}

int runDelete(const std::vector<std::string>& paths, bool recycle, bool assumeYes) {
    const Style style;
    const bool promptTerminal = isTerminal(stderr);
    int status = 0;
    for (const std::string& typed : paths) {
        const std::string path = enginePathOf(typed);
        if (path.empty()) {
            reportError(typed + ": not a path the index can hold on a mapped drive.");
            status = 1;
            continue;
        }
        if (!assumeYes) {
            const std::string shown = promptTerminal ? escapeControls(displayPath(path)) : displayPath(path);
            std::fprintf(stderr, "%s %s? [y/N] ", recycle ? "Recycle" : "Delete", shown.c_str());
            std::fflush(stderr);
            const std::optional<std::string> answer = readInputLine(nullptr);
            if (!answer || (*answer != "y" && *answer != "Y" && *answer != "yes")) {
                std::cout << "Skipped " << style.shown(displayPath(path)) << '\n';
                continue;
            }
        }
        if (!zent_delete_path(path.c_str(), recycle)) {
            reportError(displayPath(path) + ": " + engineError("Delete failed."));
            status = 1;
            continue;
        }
        std::cout << (recycle ? "Recycled " : "Deleted ") << style.shown(displayPath(path)) << '\n';
    }
    return status;
}
