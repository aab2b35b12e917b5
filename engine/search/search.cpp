#include "engine/search/search.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <memory>
#include <utility>

#include "base/utf_text.h"
#include "engine/core/engine_state.h"
#include "engine/core/index_views.h"
#include "engine/index/file_time.h"
#include "engine/search/content_search.h"
#include "engine/search/disk_checks.h"
#include "engine/search/query_parser.h"
#include "engine/search/ranking.h"
#include "engine/search/record_terms.h"
#include "engine/search/search_narrowing.h"
#include "engine/search/search_scan.h"
#include "platform/drives.h"
#include "platform/files.h"

namespace {

using Clock = std::chrono::steady_clock;

int64_t millisecondsSince(Clock::time_point start) {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now() - start).count() / 1000000;
}

// Size and times from the file system, for a record that has none stored;
// false when the look-up fails. Never written back.
bool readDetails(SearchRow& row) {
    FileAttributes attributes;
    if (!readFileAttributes(row.path, attributes)) return false;
    row.size = row.isDirectory ? 0 : attributes.size;
    row.createdUnix = unixFromFileTime(attributes.creationTime);
    row.modifiedUnix = unixFromFileTime(attributes.lastWriteTime);
    row.changedUnix = row.modifiedUnix;
    return true;
}

CollectMode collectModeOf(const Filters& filters, size_t limit) {
    const SearchQuery& q = filters.query;
    const bool anyText = !q.pathTerm.empty() || q.hasName || q.hasContent || q.hasRegex || q.hasFuzzy;
    const bool anyFilter = !filters.extensions.empty() || filters.sizeFilter || filters.dateFilter ||
                           !q.details.empty() || !q.folderTerms.empty() || !q.excluded.empty();
    // A sort: term orders every match, whatever drive it is on.
    if (q.sort.given) return CollectMode::Ranked;
    if (engineState().allDrives.load() && limit > 1 && !anyText && anyFilter) return CollectMode::Interleaved;
    if (filters.scored) return CollectMode::Ranked;
    return CollectMode::IndexOrder;
}

// Puts a copied row's remaining questions to the file system: its size and
// times when unknown, the ranges, its content. Runs without indexLock, on the
// pool's threads; stop ends a content read that is no longer wanted.
bool passesOnDisk(Collected& collected, const ContentTerm& content, const SearchArguments& arguments,
                  const SearchQuery& query, uint64_t generation, const std::atomic<bool>& stop,
                  ContentDeadline& deadline) {
    SearchRow& row = collected.row;
    if (collected.needsDetails) {
        if (!readDetails(row)) return false;
        if (!inRanges(arguments, row.size, row.createdUnix)) return false;
        if (!detailsPass(query.details, row.isDirectory, row.size, row.createdUnix, row.modifiedUnix)) return false;
    }
    return content.term.empty() || contentMatches(row.path, content, generation, &stop, &deadline);
}

bool cancelled(uint64_t generation) { return engineState().searchGeneration.load() != generation; }

// Why the reads ended before every row had its answer.
SearchOutcome endedEarly(uint64_t generation, const ContentDeadline& deadline) {
    if (cancelled(generation)) return SearchOutcome::Cancelled;
    return deadline.passed() ? SearchOutcome::ContentTooSlow : SearchOutcome::Cancelled;
}

// A ranked row with its place in the index, which orders rows that rank the same.
struct RankedRow {
    SearchRow row;
    size_t position;
};

struct RankedRowOrder {
    SortOrder sort;
    bool operator()(const RankedRow& a, const RankedRow& b) const {
        const int order = compareSorted(sort, sortFieldsOf(a.row), sortFieldsOf(b.row));
        return order != 0 ? order < 0 : a.position < b.position;
    }
};

// The query and its filters, parsed; a refusal when they are too long or
// the expression does not compile.
SearchOutcome prepare(const SearchArguments& arguments, Filters& filters) {
    if (arguments.query.size() > searchTextLimitBytes) return SearchOutcome::QueryTooLong;
    if (arguments.extensionList.size() > searchTextLimitBytes) return SearchOutcome::ExtensionsTooLong;
    filters.query = parseQuery(utf8ToWide(arguments.query));
    if (!filters.query.error.empty()) return SearchOutcome::UnreadableTerm;
    filters.extensions = std::move(filters.query.extensions);
    parseExtensionList(utf8ToWide(arguments.extensionList), filters.extensions);
    filters.foldersPassExtensions = containsFolderKeyword(filters.extensions);
    filters.sizeFilter = arguments.minSize != 0 || arguments.maxSize != UINT64_MAX;
    filters.dateFilter = arguments.createdFrom != INT64_MIN || arguments.createdTo != INT64_MAX;
    filters.needDetails =
        arguments.fillDetails || filters.sizeFilter || filters.dateFilter || termsNeedDetails(filters.query);
    const SearchQuery& q = filters.query;
    filters.scored = !q.pathTerm.empty() || q.hasName || q.hasRegex || q.hasFuzzy;
    if (filters.query.hasRegex) {
        bool tooLarge = false;
        filters.expression = compileRegex(filters.query.regexTerm, &tooLarge);
        if (!filters.expression) return tooLarge ? SearchOutcome::RegexTooLarge : SearchOutcome::InvalidRegex;
    }
    for (const SearchQuery& excluded : q.excluded) {
        filters.excludedExpressions.push_back(excluded.hasRegex ? compileRegex(excluded.regexTerm) : nullptr);
        if (excluded.hasRegex && !filters.excludedExpressions.back()) return SearchOutcome::InvalidRegex;
    }
    return SearchOutcome::Rows;
}

// The file system's answers for the rows the scan copied out, without the
// lock, several files at a time; then the rows in their final order.
SearchOutcome collect(const SearchArguments& arguments, const Filters& filters, CollectMode mode, size_t limit,
                      uint64_t generation, ScanResult& scan, std::vector<RankedRow>& bestRows, SearchTiming& timing,
                      std::vector<SearchRow>& rows) {
    const SearchQuery& query = filters.query;
    const ContentTerm content =
        query.hasContent ? prepareContentTerm(query.contentTerm, query.contentEncoding) : ContentTerm();
    ContentDeadline deadline;
    bool asked = false;
    bool stopped = false;
    // Hands the rows to take in index order, with the answers for those that asked.
    const auto checkRows = [&](std::vector<Collected*>& entries, const auto& take) {
        checkInOrder(
            entries.size(),
            [&](size_t i, const std::atomic<bool>& stop) {
                return !entries[i]->pending ||
                       passesOnDisk(*entries[i], content, arguments, query, generation, stop, deadline);
            },
            [&](size_t i, bool passed) {
                if (cancelled(generation) || deadline.passed()) {
                    stopped = true;
                    return false;
                }
                if (entries[i]->pending) {
                    asked = true;
                    if (!passed) return true;
                    ++timing.matched;
                }
                return take(*entries[i]);
            });
    };
    const auto pointers = [](std::vector<Collected>& entries) {
        std::vector<Collected*> to;
        to.reserve(entries.size());
        for (Collected& entry : entries) to.push_back(&entry);
        return to;
    };
    if (mode == CollectMode::IndexOrder) {
        std::vector<Collected*> entries = pointers(scan.collected);
        checkRows(entries, [&](Collected& entry) {
            rows.push_back(std::move(entry.row));
            return rows.size() < limit;
        });
        if (stopped) return endedEarly(generation, deadline);
    } else if (mode == CollectMode::Ranked) {
        const RankedRowOrder order{query.sort};
        BestOf<RankedRow, RankedRowOrder> ranked{limit, std::move(bestRows), order};
        std::make_heap(ranked.heap.begin(), ranked.heap.end(), order);
        std::vector<Collected*> entries = pointers(scan.collected);
        checkRows(entries, [&](Collected& entry) {
            ranked.offer({std::move(entry.row), entry.position});
            return true;
        });
        if (stopped) return endedEarly(generation, deadline);
        std::sort(ranked.heap.begin(), ranked.heap.end(), order);
        rows.reserve(ranked.heap.size());
        for (RankedRow& entry : ranked.heap) rows.push_back(std::move(entry.row));
    } else {
        DriveBuckets& drives = scan.drives;
        std::vector<Collected*> entries;
        for (std::vector<Collected>& bucket : drives.buckets) {
            for (Collected& entry : bucket) entries.push_back(&entry);
        }
        checkRows(entries, [](Collected& entry) {
            entry.pending = false;  // answered: it stays
            return true;
        });
        if (stopped) return endedEarly(generation, deadline);
        for (std::vector<Collected>& bucket : drives.buckets) {
            std::erase_if(bucket, [](const Collected& entry) { return entry.pending; });
        }
        // Drives take turns in the order their first row appears in the index.
        std::erase_if(drives.buckets, [](const std::vector<Collected>& bucket) { return bucket.empty(); });
        std::sort(drives.buckets.begin(), drives.buckets.end(), [](const auto& a, const auto& b) {
            return a.front().position < b.front().position;
        });
        // One row from each drive in turn; a drive that runs out drops out.
        std::vector<size_t> positions(drives.buckets.size(), 0);
        bool added = true;
        while (rows.size() < limit && added) {
            if (cancelled(generation)) return SearchOutcome::Cancelled;
            added = false;
            for (size_t d = 0; d < drives.buckets.size() && rows.size() < limit; ++d) {
                if (positions[d] < drives.buckets[d].size()) {
                    rows.push_back(std::move(drives.buckets[d][positions[d]++].row));
                    added = true;
                }
            }
        }
    }
    // A content read that a newer search or the budget stopped reads as a non-match.
    if (asked && (cancelled(generation) || deadline.passed())) return endedEarly(generation, deadline);
    return SearchOutcome::Rows;
}

}  // namespace

SearchOutcome runSearch(const SearchArguments& arguments, SearchTiming& timing, std::vector<SearchRow>& rows,
                        char16_t* refusedDrive, std::string* termError) {
    timing = {};
    rows.clear();
    EngineState& state = engineState();
    const uint64_t generation = state.searchGeneration.fetch_add(1) + 1;
    const size_t limit = arguments.limit == 0 ? 200 : std::min<uint32_t>(arguments.limit, 5000);

    Filters filters;
    if (const SearchOutcome parsed = prepare(arguments, filters); parsed != SearchOutcome::Rows) {
        if (parsed == SearchOutcome::UnreadableTerm && termError != nullptr) *termError = filters.query.error;
        return parsed;
    }
    const CollectMode mode = collectModeOf(filters, limit);
    const std::u16string imageLetters = filters.query.hasContent ? imageDriveLetters() : std::u16string();

    // Under the lock: every test the index can answer. Rows are copied out,
    // certain ones (index order, the best of the ranked) and those that still
    // need the file system, in index order.
    const Clock::time_point scanStart = Clock::now();
    IndexReadView view(state);
    const InstalledIndex& index = *view;
    // The next key may narrow this search: then only its matches are looked at.
    const uint64_t revision = state.indexRevision.load();
    const bool keep = mode == CollectMode::Ranked && keepsMatches(filters.query);
    const std::shared_ptr<const std::vector<uint32_t>> narrowed =
        keep ? narrowedCandidates(arguments, filters.query, revision) : nullptr;
    const ScanRequest request{arguments, filters, mode, limit, generation, imageLetters, narrowed.get(), keep};
    ScanResult scan = scanIndex(index, request);
    timing.inspected = scan.inspected;
    if (scan.outcome != SearchOutcome::Rows) {
        if (scan.outcome == SearchOutcome::ImageDrive && refusedDrive != nullptr) *refusedDrive = scan.refusedDrive;
        return scan.outcome;
    }
    if (keep) keepMatches(arguments, filters.query, revision, std::move(scan.matches));
    timing.matched = scan.matched;
    // Rows copy the texts they need while the records are still guarded.
    std::vector<RankedRow> bestRows;
    bestRows.reserve(scan.best.size());
    for (const Candidate& candidate : scan.best) bestRows.push_back({rowOf(index, candidate), candidate.position});
    view.unlock();

    const SearchOutcome outcome = collect(arguments, filters, mode, limit, generation, scan, bestRows, timing, rows);
    if (outcome != SearchOutcome::Rows) return outcome;
    timing.scanMs = millisecondsSince(scanStart);
    timing.rowCount = rows.size();
    return SearchOutcome::Rows;
}
