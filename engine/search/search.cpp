#include "engine/search/search.h"

#include <algorithm>
#include <chrono>
#include <mutex>
#include <optional>
#include <shared_mutex>
#include <unordered_map>
#include <utility>

#include "base/ascii.h"
#include "base/path_text.h"
#include "base/utf_text.h"
#include "engine/core/engine_state.h"
#include "engine/core/image_drives.h"
#include "engine/index/entry_paths.h"
#include "engine/index/file_time.h"
#include "engine/search/content_search.h"
#include "engine/search/disk_checks.h"
#include "engine/search/name_matching.h"
#include "engine/search/name_prefilter.h"
#include "engine/search/path_term_matcher.h"
#include "engine/search/query_parser.h"
#include "engine/search/ranking.h"
#include "engine/search/unit_scan.h"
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
    uint32_t position;
    bool isDirectory;
    std::u16string_view name;  // kept: ranking compares names often
    std::u16string path;
    int32_t score;
    uint64_t size;
    int64_t createdUnix;
    int64_t modifiedUnix;
    int64_t changedUnix;
};

RankKey rankKey(const Candidate& candidate) {
    return {candidate.score, candidate.isDirectory, candidate.name, candidate.path};
}

bool betterCandidate(const Candidate& a, const Candidate& b) { return betterRank(rankKey(a), rankKey(b)); }

SearchRow rowOf(const InstalledIndex& index, const Candidate& candidate) {
    SearchRow row;
    row.name = candidate.name;
    row.path = candidate.path;
    row.extension = extensionAt(index, candidate.position);
    row.size = candidate.size;
    row.createdUnix = candidate.createdUnix;
    row.modifiedUnix = candidate.modifiedUnix;
    row.changedUnix = candidate.changedUnix;
    row.isDirectory = candidate.isDirectory;
    row.category = index.category[candidate.position];
    row.score = candidate.score;
    return row;
}

// "C" for C:..., "#" for \\server\share..., "?" for anything else.
char16_t driveKey(std::u16string_view path) {
    if (path.size() >= 2 && path[1] == u':') {
        const char16_t letter = asciiUpper(path[0]);
        if (letter >= u'A' && letter <= u'Z') return letter;
    }
    if (path.size() >= 2 && path[0] == u'\\' && path[1] == u'\\') return u'#';
    return u'?';
}

// The best `capacity` items by better, the worst retained on top of the heap.
template <typename Item, bool (*better)(const Item&, const Item&)>
struct BestOf {
    size_t capacity;
    std::vector<Item> heap;

    void offer(Item item) {
        if (heap.size() < capacity) {
            heap.push_back(std::move(item));
            std::push_heap(heap.begin(), heap.end(), better);
        } else if (better(item, heap.front())) {
            // A tie with the worst is dropped: the earlier record stays.
            std::pop_heap(heap.begin(), heap.end(), better);
            heap.back() = std::move(item);
            std::push_heap(heap.begin(), heap.end(), better);
        }
    }
};

// A row copied out of the index before its file is asked anything: its size
// and times (unknown in the record but needed) or its content. The questions
// are put after indexLock is released, so no writer waits on a disk.
struct Collected {
    SearchRow row;
    bool pending = false;       // passes only if the file system agrees
    bool needsDetails = false;  // size and times still to be read
    size_t position = 0;        // of its record, in index order
};

// Rows per drive in first-seen order of the drives; a drive keeps no more
// certain rows than the interleaving can use.
struct DriveBuckets {
    size_t limit;
    std::unordered_map<char16_t, size_t> slots;
    std::vector<std::vector<Collected>> buckets;
    std::vector<size_t> certain;

    // False when the drive already has enough rows.
    bool wants(std::u16string_view path) {
        const auto [slot, added] = slots.try_emplace(driveKey(path), buckets.size());
        if (added) {
            buckets.emplace_back();
            buckets.back().reserve(128);
            certain.push_back(0);
        }
        return certain[slot->second] < limit;
    }
    // After wants() for the same path.
    void add(Collected collected) {
        const size_t slot = slots.at(driveKey(collected.row.path));
        if (!collected.pending) ++certain[slot];
        buckets[slot].push_back(std::move(collected));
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

bool hasStoredDetails(const InstalledIndex& index, size_t i) {
    return index.isDirectory[i] != 0 || index.createdUnix[i] > 0 || index.modifiedUnix[i] > 0 || index.size[i] != 0;
}

// The record's stored size and times, or zeros while they are unknown.
void storedDetails(const InstalledIndex& index, size_t i, Candidate& candidate) {
    const bool stored = hasStoredDetails(index, i);
    candidate.size = stored ? index.size[i] : 0;
    candidate.createdUnix = stored ? index.createdUnix[i] : 0;
    candidate.modifiedUnix = stored ? index.modifiedUnix[i] : 0;
    candidate.changedUnix = stored ? index.changedUnix[i] : 0;
}

// Size and times from the file system, for a record that has none stored;
// false when the look-up fails. Never written back.
bool readDetails(SearchRow& row) {
    FileAttributes attributes;
    if (!readFileAttributes(row.path, attributes)) return false;
    row.size = attributes.size;
    row.createdUnix = unixFromFileTime(attributes.creationTime);
    row.modifiedUnix = unixFromFileTime(attributes.lastWriteTime);
    row.changedUnix = row.modifiedUnix;
    return true;
}

bool inRanges(const SearchArguments& arguments, uint64_t size, int64_t createdUnix) {
    return size >= arguments.minSize && size <= arguments.maxSize && createdUnix >= arguments.createdFrom &&
           createdUnix <= arguments.createdTo;
}

CollectMode collectModeOf(const Filters& filters, size_t limit) {
    const SearchQuery& q = filters.query;
    const bool anyText = !q.pathTerm.empty() || q.hasName || q.hasContent || q.hasRegex || q.hasFuzzy;
    const bool anyFilter = !filters.extensions.empty() || filters.sizeFilter || filters.dateFilter;
    if (engineState().allDrives.load() && limit > 1 && !anyText && anyFilter) return CollectMode::Interleaved;
    if (!q.pathTerm.empty() || q.hasName || q.hasRegex || q.hasFuzzy) return CollectMode::Ranked;
    return CollectMode::IndexOrder;
}

// Puts a copied row's remaining questions to the file system: its size and
// times when unknown, the ranges, its content. Runs without indexLock, on the
// pool's threads; stop ends a content read that is no longer wanted.
bool passesOnDisk(Collected& collected, const ContentTerm& content, const SearchArguments& arguments,
                  uint64_t generation, const std::atomic<bool>& stop) {
    SearchRow& row = collected.row;
    if (collected.needsDetails) {
        if (!readDetails(row)) return false;
        if (!inRanges(arguments, row.size, row.createdUnix)) return false;
    }
    return content.term.empty() || contentMatches(row.path, content, generation, &stop);
}

bool cancelled(uint64_t generation) { return engineState().searchGeneration.load() != generation; }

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

    // Under the lock: every test the index can answer. Rows are copied out,
    // certain ones (index order, the best of the ranked) and those that still
    // need the file system, in index order.
    std::vector<Collected> collected;
    size_t certainRows = 0;
    BestOf<Candidate, betterCandidate> best{limit, {}};
    DriveBuckets drives{limit, {}, {}, {}};
    if (mode == CollectMode::Ranked) best.heap.reserve(limit);

    const Clock::time_point scanStart = Clock::now();
    std::shared_lock lock(state.indexLock);
    const InstalledIndex& index = state.index;
    const size_t count = entryCount(index);
    // Extension ids that pass the filter, and what every accepted name holds.
    std::vector<uint8_t> extensionPasses;
    if (!filters.extensions.empty()) {
        extensionPasses.resize(index.extensions.size());
        for (size_t id = 0; id < index.extensions.size(); ++id) {
            extensionPasses[id] = filters.extensions.contains(index.extensions[id]) ? 1 : 0;
        }
    }
    const std::vector<std::u16string> nameTexts = requiredNameTexts(query);
    EntryPaths paths(index);
    std::u16string path;
    std::vector<uint32_t> folderDistances;
    if (query.hasFuzzy) folderDistances.assign(index.folders.parent.size(), unknownFolderDistance);
    const bool fuzzyWholePath = fuzzyReadsWholePath(query);
    std::optional<PathTermMatcher> pathMatcher;
    if (mode == CollectMode::Ranked && PathTermMatcher::suits(query)) pathMatcher.emplace(query, index, paths);
    // One record: Next, or Stop (every row wanted is held), or an outcome.
    enum class Step { Next, Stop, Cancelled, RegexTooComplex, ImageDrive };
    const auto visit = [&](size_t i) {
        if (state.searchGeneration.load(std::memory_order_relaxed) != generation) return Step::Cancelled;
        const uint8_t category = index.category[i];
        // Categories from 7 up are filtered by no button.
        if (arguments.categoryMask != 0 && category < 7 && !(arguments.categoryMask & (1u << category))) return Step::Next;
        const bool isDirectory = index.isDirectory[i] != 0;
        if (!filters.extensions.empty()) {
            if (isDirectory ? !filters.foldersPassExtensions : extensionPasses[index.extension[i]] == 0) return Step::Next;
        }
        if (!nameTexts.empty() && !containsAll(foldedNameAt(index, i), nameTexts)) return Step::Next;
        const std::u16string_view name = fileNameOf(nameAt(index, i));
        Candidate candidate{static_cast<uint32_t>(i), isDirectory, name, {}, 0, 0, 0, 0, 0};
        bool pathBuilt = false;
        if (mode == CollectMode::Ranked) {
            int32_t pathPart = 0;
            size_t pathSize = 0;
            if (pathMatcher && pathMatcher->part(i, pathPart, pathSize)) {
                candidate.score = scoreWithPathPart(name, {}, pathSize, isDirectory, query, nullptr, pathPart);
                if (candidate.score < 0) return Step::Next;
            } else if (!query.hasPath && !query.hasRegex && !query.hasFuzzy) {
                // A name term reads only the path's length.
                candidate.score = scoreWithPathPart(name, {}, paths.sizeOf(i), isDirectory, query, nullptr, 0);
            } else if (query.hasFuzzy && !query.hasPath && !query.hasRegex && !fuzzyWholePath && index.folder[i] != 0 &&
                       name.size() == index.nameLength[i] &&
                       folderDistances[index.folder[i]] != unknownFolderDistance) {
                // Its folder is measured already: the name is all a fuzzy term reads.
                candidate.score = scoreWithPathPart(name, {}, paths.sizeOf(i), isDirectory, query, nullptr, 0,
                                                    &folderDistances[index.folder[i]]);
            } else {
                if (filters.expression != nullptr) {
                    // Most records are settled by the start of their path and name.
                    const uint32_t node = index.folder[i];
                    const std::u16string_view folder = paths.folderText(node);
                    const std::u16string_view stored = nameAt(index, i);
                    const size_t pathSize = node == 0 ? stored.size() : folder.size() + 1 + stored.size();
                    const char16_t first = node == 0 ? (stored.empty() ? u'\0' : stored[0]) : (folder.empty() ? u'\\' : folder[0]);
                    if (!regexMayPlace(first, pathSize, name, *filters.expression)) return Step::Next;
                }
                paths.pathOf(i, path);
                pathBuilt = true;
                // A fuzzy term measures each folder once; a name holding a
                // slash would move the folder part, so it is measured alone.
                const uint32_t node = index.folder[i];
                uint32_t* folderDistance =
                    query.hasFuzzy && node != 0 && name.size() == index.nameLength[i] ? &folderDistances[node] : nullptr;
                candidate.score = scoreEntry(name, path, isDirectory, query, filters.expression.get(), folderDistance);
            }
            if (candidate.score == regexGaveUp) return Step::RegexTooComplex;
            if (candidate.score < 0) return Step::Next;
        }
        if (query.hasContent && isDirectory) return Step::Next;
        storedDetails(index, i, candidate);
        const bool needsDetails = filters.needDetails && !hasStoredDetails(index, i);
        if (filters.needDetails && !needsDetails && !inRanges(arguments, candidate.size, candidate.createdUnix)) {
            return Step::Next;
        }
        if (query.hasContent) {
            if (!pathBuilt) paths.pathOf(i, path);
            pathBuilt = true;
            if (const char16_t letter = imageDriveOf(path, imageLetters)) {
                if (refusedDrive != nullptr) *refusedDrive = letter;
                return Step::ImageDrive;
            }
        }
        const bool pending = needsDetails || query.hasContent;
        if (!pending) ++timing.matched;
        if (mode == CollectMode::Ranked && !pending && best.heap.size() >= limit &&
            rankBeforePath(rankKey(candidate), rankKey(best.heap.front())) > 0) {
            return Step::Next;  // worse than every row kept, whatever its path
        }
        if (!pathBuilt) paths.pathOf(i, path);
        if (mode == CollectMode::IndexOrder) {
            candidate.path = path;
            collected.push_back({rowOf(index, candidate), pending, needsDetails, i});
            // Nothing after the limit-th certain row can be among the first.
            if (!pending && ++certainRows >= limit) return Step::Stop;
        } else if (mode == CollectMode::Ranked) {
            candidate.path = path;
            if (pending) collected.push_back({rowOf(index, candidate), true, needsDetails, i});
            else best.offer(std::move(candidate));
        } else if (drives.wants(path)) {
            candidate.path = path;
            drives.add({rowOf(index, candidate), pending, needsDetails, i});
        }
        return Step::Next;
    };
    const auto outcomeOf = [](Step step) {
        switch (step) {
            case Step::Cancelled: return SearchOutcome::Cancelled;
            case Step::RegexTooComplex: return SearchOutcome::RegexTooComplex;
            default: return SearchOutcome::ImageDrive;
        }
    };
    if (!nameTexts.empty()) {
        // Every result's name holds the longest required text: find where it
        // stands in the whole upper-cased name column at once, then look at
        // those records alone, in index order.
        const std::u16string* longest = &nameTexts.front();
        for (const std::u16string& text : nameTexts) {
            if (text.size() > longest->size()) longest = &text;
        }
        std::vector<uint32_t> holders;
        scanUnits(index.foldedNames, *longest, [&](size_t offset) {
            uint32_t start = 0;
            const uint32_t position = nameOwner(index, offset, start);
            if (position == ReferenceTable::none) return offset + 1;
            holders.push_back(position);
            return static_cast<size_t>(start) + index.nameLength[position];
        });
        std::sort(holders.begin(), holders.end());
        timing.inspected = count;
        for (const uint32_t position : holders) {
            const Step step = visit(position);
            if (step == Step::Stop) break;
            if (step != Step::Next) return outcomeOf(step);
        }
    } else {
        // Such a scan reads nearly every path: build the folders' paths once
        // and ask for each ahead, as the processor does not on its own.
        const bool readsPaths = mode == CollectMode::Ranked && !pathMatcher && (query.hasRegex || query.hasFuzzy);
        if (readsPaths) paths.buildAll();
        for (size_t i = 0; i < count; ++i) {
            ++timing.inspected;
            if (readsPaths) paths.prefetch(i + 16);
            const Step step = visit(i);
            if (step == Step::Stop) break;
            if (step != Step::Next) return outcomeOf(step);
        }
    }
    // Rows copy the texts they need while the records are still guarded.
    std::vector<SearchRow> bestRows;
    bestRows.reserve(best.heap.size());
    for (const Candidate& candidate : best.heap) bestRows.push_back(rowOf(index, candidate));
    lock.unlock();

    // The file system's answers, without the lock, several files at a time.
    const ContentTerm content =
        query.hasContent ? prepareContentTerm(query.contentTerm, query.contentEncoding) : ContentTerm();
    bool asked = false;
    bool stopped = false;
    // Hands the rows to take in index order, with the answers for those that asked.
    const auto checkRows = [&](std::vector<Collected*>& entries, const auto& take) {
        checkInOrder(
            entries.size(),
            [&](size_t i, const std::atomic<bool>& stop) {
                return !entries[i]->pending || passesOnDisk(*entries[i], content, arguments, generation, stop);
            },
            [&](size_t i, bool passed) {
                if (cancelled(generation)) {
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
        std::vector<Collected*> entries = pointers(collected);
        checkRows(entries, [&](Collected& entry) {
            rows.push_back(std::move(entry.row));
            return rows.size() < limit;
        });
        if (stopped) return SearchOutcome::Cancelled;
    } else if (mode == CollectMode::Ranked) {
        BestOf<SearchRow, betterRow> ranked{limit, std::move(bestRows)};
        std::make_heap(ranked.heap.begin(), ranked.heap.end(), betterRow);
        std::vector<Collected*> entries = pointers(collected);
        checkRows(entries, [&](Collected& entry) {
            ranked.offer(std::move(entry.row));
            return true;
        });
        if (stopped) return SearchOutcome::Cancelled;
        rows = std::move(ranked.heap);
        std::sort(rows.begin(), rows.end(), betterRow);
    } else {
        std::vector<Collected*> entries;
        for (std::vector<Collected>& bucket : drives.buckets) {
            for (Collected& entry : bucket) entries.push_back(&entry);
        }
        checkRows(entries, [](Collected& entry) {
            entry.pending = false;  // answered: it stays
            return true;
        });
        if (stopped) return SearchOutcome::Cancelled;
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
    // A content read that a newer search stopped reads as a non-match.
    if (asked && cancelled(generation)) return SearchOutcome::Cancelled;
    timing.scanMs = millisecondsSince(scanStart);
    timing.rowCount = rows.size();
    return SearchOutcome::Rows;
}
