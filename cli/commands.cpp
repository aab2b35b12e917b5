/*
 * Carries out the index, duplicates, drives, volume scan and delete commands by calling the
 * engine's exports and printing what they return. Texts from the engine are held in EngineText
 * until they are printed, either as JSON or parsed and laid out as lines; results go to stdout,
 * errors and questions to stderr. The commands that need an index check the drive mapping first,
 * then build or load the index, and return 1 when either step fails. The remaining public
 * functions turn options into what the engine takes: sort and case terms for a query, and a bit
 * mask for category names.
 */
#include "cli/commands.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <iostream>
#include <nlohmann/json.hpp>
#include <optional>
#include <thread>

#include "base/ascii.h"
#include "cli/console.h"
#include "cli/host_text.h"
#include "cli/json_text.h"
#include "cli/output_style.h"
#include "cli/progress_bar.h"
#include "include/kestrion.h"

using nlohmann::json;

namespace {

// The engine's answer as a JSON array; null (after saying so) when it is not one.
std::optional<json> engineArray(std::string_view text) {
    // With exceptions off, text that does not parse gives a discarded value, which is_array turns
    // down just as it does an object or null.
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
    // A copy would free the same text a second time.
    EngineText(const EngineText&) = delete;
    EngineText& operator=(const EngineText&) = delete;
};

void printGroups(const json& groups) {
    const Style style;
    uint64_t reclaimable = 0;
    for (const json& group : groups) {
        const uint64_t size = group.value("size", uint64_t{0});
        const uint64_t count = group.value("fileCount", uint64_t{0});
        // One copy has to stay, so 3 copies of 1000 bytes save 2000. The test keeps a count of 0
        // from wrapping round in the unsigned subtraction.
        const uint64_t saved = count > 1 ? size * (count - 1) : 0;
        reclaimable += saved;
        std::cout << count << " copies of " << formatSize(size) << ", " << formatSize(saved) << " reclaimable\n";
        size_t listed = 0;
        for (const json& file : group.value("files", json::array())) {
            std::cout << "  " << style.shown(displayPath(file.value("path", ""))) << '\n';
            ++listed;
        }
        // The count can be larger than the list that came with it: 5 copies with 2 listed paths
        // print "and 3 more".
        if (count > listed) std::cout << "  ... and " << count - listed << " more\n";
    }
    std::cout << (groups.empty() ? "No duplicates\n" : "")
              << "Total reclaimable: " << formatSize(reclaimable) << " in " << groups.size()
              << (groups.size() == 1 ? " group\n" : " groups\n");
}

}  // namespace

// Ignores letter case and takes off at most one direction suffix, so Size-DESC is looked up as
// size.
bool isSortKey(const std::string& key) {
    static const char* const keys[] = {"name", "path", "size", "ext", "modified", "dm", "created", "dc", "changed", "rank"};
    std::string base = asciiLower(key);
    for (const char* suffix : {"-asc", "-desc"}) {
        const std::string end = suffix;
        // The strict comparison leaves a bare "-asc" as it is, and the lookup then turns it down.
        if (base.size() > end.size() && base.compare(base.size() - end.size(), end.size(), end) == 0) {
            base.resize(base.size() - end.size());
            // Without this stop, size-desc-asc would lose both suffixes and pass as size.
            break;
        }
    }
    return std::find(std::begin(keys), std::end(keys), base) != std::end(keys);
}

// With sort set to size and caseSensitive on, the query Report size:>10mb becomes sort:size
// case:Report size:>10mb. Without caseSensitive the query follows the sort term exactly as typed.
std::string queryWithOptions(const SearchOptions& options, const std::string& query) {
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
        // A colon at index 1 is taken for the one after a drive letter. With the first colon
        // elsewhere, a word gets case: only when it starts with name: or path:, so ext:pdf stays
        // as it is.
        const size_t colon = word.find(':');
        // C:\... is a path, name: and path: take case.
        const bool text = word[0] != '!' && word[0] != '"' &&
                          (colon == std::string::npos || colon == 1 || lower.rfind("name:", 0) == 0 ||
                           lower.rfind("path:", 0) == 0);
        // The blanks before a word are copied as typed; blanks after the last word are dropped.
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

// A name's place in the table is its bit number, so video and image give 1 + 8 = 9, and reordering
// the table would change what the engine is asked for. Names must match in lower case. An empty
// list gives mask 0 and true; after false, mask holds just the bits set before the unknown name.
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

int runIndex(const IndexRequest& request, bool quiet) {
    const auto start = std::chrono::steady_clock::now();
    if (!driveIsMapped(request) || !rebuildIndex(request)) return 1;
    // A drive that could not be read keeps its last index; that is no index made now.
    if (const std::string failure = indexFailure(); !failure.empty()) {
        reportError(failure);
        return 1;
    }
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    char line[96];
    std::snprintf(line, sizeof line, "Indexed %lld records in %.2f s\n",
                  static_cast<long long>(zent_indexed_file_count()), seconds);
    std::cout << line << std::flush;
    // indexFailure passes over this notice, so it is fetched again here; it is a remark on a
    // finished index and leaves the status at 0.
    if (const std::string notice = engineError(""); !quiet && isNamesLeftOutNotice(notice)) std::cerr << notice << '\n';
    return 0;
}

// The engine's scan blocks, so it runs on a thread of its own while this one polls the status for
// the progress bar. The scan thread writes found and failure before it sets finished, and they are
// read here only after the join, so they need no lock.
int runDuplicates(const DuplicateOptions& options) {
    if (!driveIsMapped(options.index) || !openIndex(options.index)) return 1;
    char* found = nullptr;
    std::string failure;
    std::atomic<bool> finished{false};
    std::thread scan([&] {
        found = zent_find_duplicates_json(options.minSize, options.maxGroups, options.maxFiles);
        if (found == nullptr) failure = engineError("Duplicate scan failed.");
        finished = true;
    });
    {
        // The block destroys the bar before a result or an error is printed.
        ProgressBar bar;
        while (!finished) {
            // Each pass fetches a new status text and frees it at the end of the pass. A null
            // status is read as an empty object and draws zeros; text that does not parse leaves
            // the bar alone for this pass.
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
        // ordered_json keeps the keys in the engine's order, where json would sort them. An answer
        // that is not an array is printed as it came, without converting paths.
        const nlohmann::ordered_json parsed = nlohmann::ordered_json::parse(result.text, nullptr, false);
        std::cout << Style().json(parsed.is_array() ? withNativePaths(parsed) : std::string(result.text)) << '\n';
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
        std::cout << Style().json(result.text) << '\n';
        return 0;
    }
    const std::optional<json> drives = engineArray(result.text);
    if (!drives) return 1;
    const Style style;
    for (const json& drive : *drives) {
        char line[128];
        // snprintf cuts off what does not fit the buffer, so the path, which can be long, is
        // streamed separately below. The c_str() pointers belong to temporaries that live until
        // the end of this statement.
        std::snprintf(line, sizeof line, "%s:  %-10s %-8s ", drive.value("letter", "?").c_str(),
                      drive.value("driveType", "").c_str(),
                      drive.value("filesystem", "").empty() ? "-" : drive.value("filesystem", "").c_str());
        std::cout << line << style.shown(displayPath(drive.value("path", "")))
                  << (drive.value("canOpenVolume", false) ? "  (MFT readable)" : "") << '\n';
    }
    return 0;
}

// The letter goes to the engine unchecked, and its answer is printed without being parsed here.
int runScanMft(const std::string& letter) {
    EngineText result(scan_mft(letter.c_str()));
    if (result.text == nullptr) {
        reportError(engineError("The volume could not be read."));
        return 1;
    }
    std::cout << Style().json(result.text) << '\n';
    return 0;
}

namespace {

// How many entries a folder holds, links not followed; what a recursive
// delete will remove besides the folder itself.
uint64_t entriesBelow(const std::filesystem::path& folder) {
    uint64_t count = 0;
    std::error_code error;
    // An error, at the start or on the way, ends the loop with the count reached so far. A folder
    // that may not be opened counts as one entry, without its contents.
    for (std::filesystem::recursive_directory_iterator it(
             folder, std::filesystem::directory_options::skip_permission_denied, error), end;
         !error && it != end; it.increment(error)) {
        ++count;
    }
    return count;
}

std::string entriesText(uint64_t count) {
    return std::to_string(count) + (count == 1 ? " entry" : " entries");
}

}  // namespace

// Takes the paths one at a time: a failure sets the status to 1 and the loop goes on, while a
// declined question leaves the status as it was. The engine gets the engine path; the file-system
// checks and the messages use the displayed one.
int runDelete(const DeleteOptions& options) {
    const Style style;
    const bool promptTerminal = isTerminal(stderr);
    int status = 0;
    for (const std::string& typed : options.paths) {
        const std::string path = enginePathOf(typed);
        if (path.empty()) {
            reportError(typed + ": " + noEnginePathReason(typed));
            status = 1;
            continue;
        }
        const std::string shownPath = displayPath(path);
        // A folder goes only when asked for with everything in it, as rm -r.
        std::error_code error;
        const std::filesystem::path native = fileSystemPath(shownPath);
        // symlink_status looks at the link itself, so a link to a folder does not count as a
        // folder and needs no -r.
        const bool folder = std::filesystem::symlink_status(native, error).type() ==
                            std::filesystem::file_type::directory;
        const uint64_t inside = folder && options.recursive ? entriesBelow(native) : 0;
        if (folder && !options.recursive) {
            reportError(shownPath + ": is a folder; delete -r removes it with everything in it");
            status = 1;
            continue;
        }
        const std::string what = (folder ? "folder " : "") + shownPath +
                                 (folder ? " and the " + entriesText(inside) + " in it" : std::string());
        if (!options.assumeYes) {
            // A file name can hold control characters that would change what the terminal shows,
            // so they are escaped before the user decides.
            const std::string shown = promptTerminal ? escapeControls(what) : what;
            std::fprintf(stderr, "%s %s? [y/N] ", options.recycle ? "Recycle" : "Delete", shown.c_str());
            std::fflush(stderr);
            const std::optional<std::string> answer = readInputLine(nullptr);
            // End of input counts as no, as does every answer but y, Y and yes.
            if (!answer || (*answer != "y" && *answer != "Y" && *answer != "yes")) {
                std::cout << "Skipped " << style.shown(shownPath) << '\n';
                continue;
            }
        }
        if (!zent_delete_path(path.c_str(), options.recycle)) {
            reportError(shownPath + ": " + engineError("Delete failed."));
            status = 1;
            continue;
        }
        std::cout << (options.recycle ? "Recycled " : "Deleted ") << style.shown(what) << '\n';
    }
    return status;
}
