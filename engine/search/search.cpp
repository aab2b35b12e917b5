#include "engine/search/search.h"

#include <algorithm>
#include <chrono>
#include <mutex>
#include <shared_mutex>
#include <unordered_map>

#include "engine/core/engine_state.h"
#include "engine/core/image_drives.h"
#include "engine/core/text.h"
#include "engine/index/file_time.h"
#include "engine/index/path_text.h"
#include "engine/search/content_search.h"
#include "engine/search/name_matching.h"
#include "engine/search/prefetch.h"
#include "engine/search/query_parser.h"
#include "engine/search/ranking.h"
#include "platform/drives.h"
#include "platform/files.h"

namespace {

using Clock = std::chrono::steady_clock;

int64_t millisecondsSince(Clock::time_point start) {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now() - start).count() / 1000000;
}

enum class CollectMode { IndexOrder, Ranked, Interleaved };

// A record that passed every filter, with the details its row will carry.
// Rows (with their text copies) are built only for the candidates kept.
struct Candidate {
    const FileRecord* record;
    std::u16string_view name;  // kept: ranking compares names often
    int32_t score;
    uint64_t size;
    int64_t createdUnix;
    int64_t modifiedUnix;
    int64_t changedUnix;
};

RankKey rankKey(const Candidate& candidate) {
    return {candidate.score, candidate.record->isDirectory, candidate.name, candidate.record->path};
}

bool betterCandidate(const Candidate& a, const Candidate& b) { return betterRank(rankKey(a), rankKey(b)); }

SearchRow rowOf(const Candidate& candidate) {
    const FileRecord& record = *candidate.record;
    SearchRow row;
    row.name = candidate.name;
    row.path = record.path;
    row.extension = record.extension;
    row.size = candidate.size;
    row.createdUnix = candidate.createdUnix;
    row.modifiedUnix = candidate.modifiedUnix;
    row.changedUnix = candidate.changedUnix;
    row.isDirectory = record.isDirectory;
    row.category = record.category;
    row.score = candidate.score;
    return row;
}

// "C" for C:..., "#" for \\server\share..., "?" for anything else.
char16_t driveKey(std::u16string_view path) {
    if (path.size() >= 2 && path[1] == u':') {
        char16_t letter = path[0];
        if (letter >= u'a' && letter <= u'z') letter = static_cast<char16_t>(letter - u'a' + u'A');
        if (letter >= u'A' && letter <= u'Z') return letter;
    }
    if (path.size() >= 2 && path[0] == u'\\' && path[1] == u'\\') return u'#';
    return u'?';
}

// The best `capacity` candidates, the worst retained on top of the heap.
struct BestCandidates {
    size_t capacity;
    std::vector<Candidate> heap;

    void offer(const Candidate& candidate) {
        if (heap.size() < capacity) {
            heap.push_back(candidate);
            std::push_heap(heap.begin(), heap.end(), betterCandidate);
        } else if (betterCandidate(candidate, heap.front())) {
            // A tie with the worst is dropped: the earlier record stays.
            std::pop_heap(heap.begin(), heap.end(), betterCandidate);
            heap.back() = candidate;
            std::push_heap(heap.begin(), heap.end(), betterCandidate);
        }
    }
};

// Candidates per drive in first-seen order of the drives.
struct DriveBuckets {
    std::unordered_map<char16_t, size_t> slots;
    std::vector<std::vector<Candidate>> buckets;

    void add(const Candidate& candidate) {
        const auto [slot, added] = slots.try_emplace(driveKey(candidate.record->path), buckets.size());
        if (added) {
            buckets.emplace_back();
            buckets.back().reserve(128);
        }
        buckets[slot->second].push_back(candidate);
    }
};

struct Filters {
    SearchQuery query;
    ExtensionSet extensions;
    bool foldersPassExtensions = false;
    CompiledRegexPtr expression;
    bool sizeFilter = false;
    bool dateFilter = false;
    bool needDetails = false;
};

// The record's size and times, looked up when it has none stored and the
// search needs them; false when that look-up fails. Never written back.
bool detailsOf(const FileRecord& record, bool needDetails, Candidate& candidate) {
    const bool stored = record.isDirectory || record.createdUnix > 0 || record.modifiedUnix > 0 || record.size != 0;
    if (stored) {
        candidate.size = record.size;
        candidate.createdUnix = record.createdUnix;
        candidate.modifiedUnix = record.modifiedUnix;
        candidate.changedUnix = record.changedUnix;
        return true;
    }
    candidate.size = 0;
    candidate.createdUnix = candidate.modifiedUnix = candidate.changedUnix = 0;
    if (!needDetails) return true;
    FileAttributes attributes;
    if (!readFileAttributes(record.path, attributes)) return false;
    candidate.size = attributes.size;
    candidate.createdUnix = unixFromFileTime(attributes.creationTime);
    candidate.modifiedUnix = unixFromFileTime(attributes.lastWriteTime);
    candidate.changedUnix = candidate.modifiedUnix;
    return true;
}

CollectMode collectModeOf(const Filters& filters, size_t limit) {
    const SearchQuery& q = filters.query;
    const bool anyText = !q.pathTerm.empty() || q.hasName || q.hasContent || q.hasRegex || q.hasFuzzy;
    const bool anyFilter = !filters.extensions.empty() || filters.sizeFilter || filters.dateFilter;
    if (engineState().allDrives.load() && limit > 1 && !anyText && anyFilter) return CollectMode::Interleaved;
    if (!q.pathTerm.empty() || q.hasName || q.hasRegex || q.hasFuzzy) return CollectMode::Ranked;
    return CollectMode::IndexOrder;
}

}  // namespace

SearchOutcome runSearch(const SearchArguments& arguments, SearchTiming& timing, std::vector<SearchRow>& rows,
                        char16_t* refusedDrive) {
    timing = {};
    rows.clear();
    EngineState& state = engineState();
    const uint64_t generation = state.searchGeneration.fetch_add(1) + 1;
    const size_t limit = arguments.limit == 0 ? 200 : std::min<uint32_t>(arguments.limit, 5000);

    Filters filters;
    filters.query = parseQuery(utf8ToWide(arguments.query));
    filters.extensions = std::move(filters.query.extensions);
    parseExtensionList(utf8ToWide(arguments.extensionList), filters.extensions);
    filters.foldersPassExtensions = containsFolderKeyword(filters.extensions);
    filters.sizeFilter = arguments.minSize != 0 || arguments.maxSize != UINT64_MAX;
    filters.dateFilter = arguments.createdFrom != INT64_MIN || arguments.createdTo != INT64_MAX;
    filters.needDetails = arguments.fillDetails || filters.sizeFilter || filters.dateFilter;
    const SearchQuery& query = filters.query;
    if (query.hasRegex) {
        filters.expression = compileRegex(query.regexTerm);
        if (!filters.expression) return SearchOutcome::InvalidRegex;
    }
    const CollectMode mode = collectModeOf(filters, limit);
    const std::u16string imageLetters = query.hasContent ? imageDriveLetters() : std::u16string();

    std::vector<Candidate> kept;
    BestCandidates best{limit, {}};
    DriveBuckets drives;
    if (mode == CollectMode::Ranked) best.heap.reserve(limit);

    const Clock::time_point scanStart = Clock::now();
    std::shared_lock lock(state.indexLock);
    const std::vector<FileRecord>& records = state.index.records;
    for (size_t i = 0; i < records.size(); ++i) {
        prefetchAhead(records, i);
        const FileRecord& record = records[i];
        ++timing.inspected;
        if (state.searchGeneration.load(std::memory_order_relaxed) != generation) return SearchOutcome::Cancelled;
        if (arguments.categoryMask != 0 && record.category < 7 && !(arguments.categoryMask & (1u << record.category))) {
            continue;
        }
        if (!filters.extensions.empty()) {
            if (record.isDirectory ? !filters.foldersPassExtensions : !filters.extensions.contains(record.extension)) {
                continue;
            }
        }
        Candidate candidate{&record, {}, 0, 0, 0, 0, 0};
        if (mode == CollectMode::Ranked) {
            candidate.score = scoreRecord(record, query, filters.expression.get());
            if (candidate.score < 0) continue;
        }
        if (!detailsOf(record, filters.needDetails, candidate)) continue;
        if (filters.needDetails &&
            (candidate.size < arguments.minSize || candidate.size > arguments.maxSize ||
             candidate.createdUnix < arguments.createdFrom || candidate.createdUnix > arguments.createdTo)) {
            continue;
        }
        if (query.hasContent) {
            if (record.isDirectory) continue;
            if (const char16_t letter = imageDriveOf(record.path, imageLetters)) {
                if (refusedDrive != nullptr) *refusedDrive = letter;
                return SearchOutcome::ImageDrive;
            }
            if (!contentMatches(record.path, query.contentTerm, query.contentEncoding, generation)) {
                if (state.searchGeneration.load() != generation) return SearchOutcome::Cancelled;
                continue;
            }
        }
        ++timing.matched;
        candidate.name = fileNameOf(record.path);
        if (mode == CollectMode::IndexOrder) {
            kept.push_back(candidate);
            if (kept.size() >= limit) break;
        } else if (mode == CollectMode::Ranked) {
            best.offer(candidate);
        } else {
            drives.add(candidate);
        }
    }

    if (mode == CollectMode::Ranked) {
        kept = std::move(best.heap);
    } else if (mode == CollectMode::Interleaved) {
        // One row from each drive in turn; a drive that runs out drops out.
        std::vector<size_t> positions(drives.buckets.size(), 0);
        bool added = true;
        while (kept.size() < limit && added) {
            if (state.searchGeneration.load() != generation) return SearchOutcome::Cancelled;
            added = false;
            for (size_t d = 0; d < drives.buckets.size() && kept.size() < limit; ++d) {
                if (positions[d] < drives.buckets[d].size()) {
                    kept.push_back(drives.buckets[d][positions[d]++]);
                    added = true;
                }
            }
        }
    }
    // Rows copy the texts they need while the records are still guarded.
    rows.reserve(kept.size());
    for (const Candidate& candidate : kept) rows.push_back(rowOf(candidate));
    lock.unlock();

    if (mode == CollectMode::Ranked) std::sort(rows.begin(), rows.end(), betterRow);
    timing.scanMs = millisecondsSince(scanStart);
    timing.rowCount = rows.size();
    return SearchOutcome::Rows;
}
