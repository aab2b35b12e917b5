#include "cli/commands.h"

#include <algorithm>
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

// One search through the engine; 0 shown, 1 failed.
int searchOnce(const SearchOptions& options, const std::string& query, bool alwaysTiming) {
    const std::string errorBefore = zent_last_error();
    const std::string asked = engineQuery(options, query);
    EngineText result(zent_search_files_json(asked.c_str(), options.extensions.c_str(), options.minSize,
                                             options.maxSize, options.createdFrom, options.createdTo, options.limit,
                                             options.details, options.categoryMask));
    SearchTiming timing{};
    zent_get_last_search_timing(&timing);
    if (result.text == nullptr) {
        reportError(engineError("Search failed."));
        return 1;
    }
    const std::string text = result.text;
    // A refused search answers "[]" and says why in the last error, which the
    // next search that succeeds clears: a text that appeared, or the one the
    // search before was refused with, is this search's refusal. Any other
    // text (a live-update failure) stays from before and is no answer.
    static std::string lastRefusal;
    const std::string errorAfter = zent_last_error();
    if (text == "[]" && !errorAfter.empty() && (errorAfter != errorBefore || errorAfter == lastRefusal)) {
        lastRefusal = errorAfter;
        reportError(errorAfter);
        return 1;
    }
    lastRefusal.clear();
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

}  // namespace

bool isSortKey(const std::string& key) {
    static const char* const keys[] = {"name", "path", "size", "ext", "modified", "dm", "created", "dc", "changed", "rank"};
    std::string base = asciiLower(key);
    for (const char* suffix : {"-asc", "-desc"}) {
        const std::string end = suffix;
        if (base.size() > end.size() && base.compare(base.size() - end.size(), end.size(), end) == 0) {
            base.resize(base.size() - end.size());
            break;
        }
    }
    return std::find(std::begin(keys), std::end(keys), base) != std::end(keys);
}

std::string engineQuery(const SearchOptions& options, const std::string& query) {
    std::string asked = options.sort.empty() ? std::string() : "sort:" + options.sort + " ";
    if (!options.caseSensitive) return asked + query;
    // Each word with case, unless it is a term that has none (size:, !x, ...).
    size_t i = 0;
    while (i < query.size()) {
        const size_t start = query.find_first_not_of(" \t", i);
        if (start == std::string::npos) break;
        size_t end = query.find_first_of(" \t", start);
        if (end == std::string::npos) end = query.size();
        const std::string word = query.substr(start, end - start);
        const std::string lower = asciiLower(word);
        const size_t colon = word.find(':');
        // C:\... is a path, name: and path: take case.
        const bool text = word[0] != '!' && word[0] != '"' &&
                          (colon == std::string::npos || colon == 1 || lower.rfind("name:", 0) == 0 ||
                           lower.rfind("path:", 0) == 0);
        asked += query.substr(i, start - i) + (text ? "case:" : "") + word;
        i = end;
    }
    return asked;
}

const char* queryLanguageHelp() {
    return R"(Query language (a term starts a word; prefixes ignore letter case):
  report 2024              names holding every word (with a slash or colon: the path)
  "annual report"          the words together, as typed
  report|invoice           any of them (also in name:, path:, ext:)
  !tmp  !ext:bak           leave out what the term matches
  name:x  path:docs/old    the name; the path (/ separates as \ does)
  *.pdf  a?c               wildcards over the whole name
  ext:pdf;docx             extensions (folder or dir: folders too)
  content:invoice          inside files (also ansicontent:, utf8content:, utf16content:, utf16becontent:)
  regex:^img_\d+           a regular expression (re: too)
  fuzzy:reprot             close spellings
  case:Report              with letter case (case:name:X, case:path:X)
  size:>10mb  size:<4k  size:1mb..1gb  size:empty
                           file sizes (b, k, m, g, t; 1k = 1024 bytes)
  dm:today  dm:thisweek  dm:7d  dm:2024-06  dm:>2024-01-01  dm:2024-01-01..2024-03-31
                           modified (dc: created); today, yesterday, this/last week, month, year
  parent:C:\Users          entries directly in a folder
  infolder:C:\Users        entries anywhere below a folder
  depth:2  depth:<3        folders below the drive root
  sort:size  sort:name-desc
                           name, path, size, ext, modified (dm), created (dc), changed, rank; -asc, -desc
)";
}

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
    } else if (fromCache) {
        std::fprintf(stderr, "kestrion: answered from the index cache %s; --fresh looks at the disk first\n",
                     cacheAgeText(options.index).c_str());
    }
    const int status = searchOnce(options, query, false);
    zent_unload_index();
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
    zent_unload_index();  // saves what the session followed
    // Scripted runs report the last query's outcome.
    return terminal ? 0 : status;
}

int runIndex(const IndexRequest& request) {
    const auto start = std::chrono::steady_clock::now();
    if (!rebuildIndex(request)) return 1;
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
