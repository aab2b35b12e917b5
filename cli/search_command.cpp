// The search commands: a one-shot `kestrion search` and the interactive
// session. On a pipe a search prints every match as one native path a line
// (or NUL-terminated), nothing else; on a terminal it shows name and folder.
#include <cstdio>
#include <iostream>
#include <optional>
#include <string>

#include "cli/cache_age.h"
#include "cli/commands.h"
#include "cli/console.h"
#include "cli/engine_session.h"
#include "cli/host_text.h"
#include "cli/match_listing.h"
#include "cli/output_style.h"
#include "cli/service.h"
#include "include/kestrion.h"

namespace {

std::string folderOf(const std::string& path) {
    const size_t slash = path.find_last_of("/\\");
    if (slash == std::string::npos) return path;
    return slash == 0 ? path.substr(0, 1) : path.substr(0, slash);
}

// Standard output in large writes: a listing may hold millions of rows.
class Output {
public:
    ~Output() { flush(); }
    void add(std::string_view text) {
        buffer_.append(text);
        if (buffer_.size() >= 1 << 16) flush();
    }
    void flush() {
        std::cout << buffer_ << std::flush;
        buffer_.clear();
    }

private:
    std::string buffer_;
};

void printRows(const std::vector<MatchRow>& rows, bool details) {
    const Style style;
    Output out;
    for (const MatchRow& row : rows) {
        const std::string path = displayPath(row.path);
        if (details) {
            char columns[64];
            std::snprintf(columns, sizeof columns, "%10s  %-16s  ",
                          row.isDirectory ? "<DIR>" : formatSize(row.size).c_str(),
                          formatDate(row.modifiedUnix).c_str());
            out.add(columns);
            out.add(style.name(path));
        } else {
            out.add(style.name(row.name.empty() ? path : row.name));
            out.add("  ");
            out.add(style.quiet(folderOf(path)));
        }
        out.add("\n");
    }
}

void printPaths(const std::vector<MatchRow>& rows, char end) {
    Output out;
    for (const MatchRow& row : rows) {
        out.add(displayPath(row.path));
        out.add(std::string_view(&end, 1));
    }
}

void printJson(const std::vector<MatchRow>& rows) {
    const Style style;
    Output out;
    out.add("[");
    for (size_t i = 0; i < rows.size(); ++i) {
        if (i != 0) out.add(",");
        out.add(style.json(rows[i].object));
    }
    out.add("]\n");
}

std::string timingText(const SearchTiming& timing) {
    std::string text = std::to_string(timing.rowCount) + (timing.rowCount == 1 ? " row" : " rows");
    if (timing.matched > timing.rowCount) text += " of " + std::to_string(timing.matched) + " matches";
    text += " (" + std::to_string(timing.inspected) + " records, search " + std::to_string(timing.scanMs) +
            " ms, JSON " + std::to_string(timing.jsonMs) + " ms)\n";
    return text;
}

// Says on stderr what a listing could not do; true when it is whole.
bool reportGaps(const MatchListing& listing, bool quiet) {
    if (!quiet && listing.indexChanged) {
        std::fprintf(stderr, "kestrion: the index changed while the matches were listed; the list may mix "
                             "old and new entries (run again)\n");
    }
    if (!quiet && listing.cannotTellApart) {
        std::fprintf(stderr, "kestrion: more than %u matches share one category, size and creation time, and the "
                             "query's own regex: term keeps their paths from splitting them; some are not listed\n",
                     engineRowLimit);
    }
    return !listing.indexChanged && !listing.cannotTellApart;
}

// Before a one-shot answer from the cache: the age on request, and on a
// terminal a note while the engine is still catching up with the disk.
void noteCacheAnswer(const SearchOptions& options) {
    if (options.quiet) return;
    const bool catchingUp = zent_is_indexing();
    if (options.verbose) {
        std::fprintf(stderr, "kestrion: answered from the index cache %s%s\n", cacheAgeText(options.index).c_str(),
                     catchingUp ? ", which is still catching up with the disk" : "");
    } else if (catchingUp && isTerminal(stdout) && isTerminal(stderr)) {
        std::fprintf(stderr, "kestrion: answered from the index cache %s while it catches up with the disk; "
                             "--fresh waits for it\n",
                     cacheAgeText(options.index).c_str());
    }
}

// The listing from this process's own engine: the cache at once (or a
// build), or with --fresh after catching up with the disk.
std::optional<MatchListing> listHere(const SearchOptions& options, const EngineQuery& query, uint64_t limit) {
    bool fromCache = false;
    if (!openIndex(options.index, &fromCache)) return std::nullopt;
    if (fromCache && options.fresh) {
        waitUntilCurrent(options.index);
        // Rows the disk could not confirm are not a fresh answer.
        if (const std::string failure = indexFailure(); !failure.empty()) {
            reportError(failure);
            zent_unload_index();
            return std::nullopt;
        }
    } else if (fromCache) {
        noteCacheAnswer(options);
    }
    MatchListing listing = listMatches(query, limit, options.json);
    unloadAndSave();  // saves what the engine caught up with
    return listing;
}

}  // namespace

// A running service answers at once and is current; else this process
// loads the cache, as every one-shot search did before the service.
int runSearch(const SearchOptions& options, const std::string& query) {
    if (!driveIsMapped(options.index)) return 1;
    EngineQuery engineQuery = options.engine;
    engineQuery.query = queryWithOptions(options, query);
    const bool terminal = isTerminal(stdout);
    const bool pathsOnly = options.print0 || (!terminal && !options.json && !options.details);
    const uint64_t limit = options.limit != 0 ? options.limit : (terminal && !options.json ? 20 : 0);
    std::string why;
    std::optional<MatchListing> listing = askService(options.index, engineQuery, limit, pathsOnly, why);
    if (!listing) {
        noteNoService(why, options.quiet);
        listing = listHere(options, engineQuery, limit);
        if (!listing) return 1;
    }
    if (!listing->ok) {
        reportError(listing->error);
        return 1;
    }
    if (options.json) printJson(listing->rows);
    else if (pathsOnly) printPaths(listing->rows, options.print0 ? '\0' : '\n');
    else printRows(listing->rows, options.details);
    if (options.timing) std::fputs(timingText(listing->firstTiming).c_str(), stderr);
    const bool whole = reportGaps(*listing, options.quiet);
    if (listing->rows.empty()) {
        if (terminal && !options.json && !options.quiet) std::fputs("No matches\n", stderr);
        return 1;
    }
    return whole ? 0 : 1;
}

int runInteractive(const SearchOptions& options) {
    if (!driveIsMapped(options.index)) return 1;
    if (!openIndex(options.index)) return 1;
    const bool terminal = isTerminal(stdin);
    if (terminal) {
        loadHistory();
        std::cout << "Type a query; Ctrl-D ends.\n";
    }
    int status = 0;
    const uint64_t limit = options.limit != 0 ? options.limit : 20;
    while (const std::optional<std::string> line = readInputLine(terminal ? "kestrion> " : nullptr)) {
        if (line->find_first_not_of(" \t") == std::string::npos) continue;
        EngineQuery engineQuery = options.engine;
        engineQuery.query = queryWithOptions(options, *line);
        const MatchListing listing = listMatches(engineQuery, limit, false);
        if (!listing.ok) {
            reportError(listing.error);
            status = 1;
            continue;
        }
        if (listing.rows.empty()) std::cout << "No matches\n";
        else printRows(listing.rows, options.details);
        reportGaps(listing, options.quiet);
        std::cout << timingText(listing.firstTiming) << std::flush;
        status = 0;
    }
    if (terminal) {
        std::cout << '\n';
        saveHistory();
    }
    unloadAndSave();
    // Scripted runs report the last query's outcome.
    return terminal ? 0 : status;
}
