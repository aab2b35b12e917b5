#include "engine/search/search_scan.h"

#include <atomic>
#include <memory>
#include <mutex>
#include <optional>

#include "base/ascii.h"
#include "base/path_text.h"
#include "engine/core/engine_state.h"
#include "engine/core/image_drives.h"
#include "engine/index/entry_paths.h"
#include "engine/search/name_matching.h"
#include "engine/search/name_prefilter.h"
#include "engine/search/path_holders.h"
#include "engine/search/path_term_matcher.h"
#include "engine/search/ranking.h"
#include "engine/search/record_terms.h"
#include "engine/search/regex_literal.h"
#include "engine/search/search_workers.h"
#include "platform/case_compare.h"

namespace {

// "C" for C:..., "#" for \\server\share..., "?" for anything else.
char16_t driveKey(std::u16string_view path) {
    if (path.size() >= 2 && path[1] == u':') {
        const char16_t letter = asciiUpper(path[0]);
        if (letter >= u'A' && letter <= u'Z') return letter;
    }
    if (path.size() >= 2 && path[0] == u'\\' && path[1] == u'\\') return u'#';
    return u'?';
}

// A folder's times are as real as a file's: with none stored (a cache of an
// older build, a folder a live update made) they are read from the disk too.
bool hasStoredDetails(const InstalledIndex& index, size_t i) {
    return index.createdUnix[i] > 0 || index.modifiedUnix[i] > 0 || index.size[i] != 0;
}

// The record's stored size and times, or zeros while they are unknown;
// whether they are stored.
bool storedDetails(const InstalledIndex& index, size_t i, Candidate& candidate) {
    const bool stored = hasStoredDetails(index, i);
    candidate.size = stored ? index.size[i] : 0;
    candidate.createdUnix = stored ? index.createdUnix[i] : 0;
    candidate.modifiedUnix = stored ? index.modifiedUnix[i] : 0;
    candidate.changedUnix = stored ? index.changedUnix[i] : 0;
    return stored;
}

constexpr size_t noEnd = SIZE_MAX;

// One record's verdict: Next, or Stop (every row wanted is held), or an
// outcome that ends the search.
enum class Step { Next, Stop, Cancelled, RegexTooComplex, ImageDrive };

// What the whole scan shares, read by every worker.
struct ScanShared {
    const InstalledIndex& index;
    const ScanRequest& request;
    std::vector<uint8_t> extensionPasses;  // by extension id
    std::vector<std::u16string> nameTexts;
    std::vector<std::u16string> textsToCheck;  // those the records to visit may lack
    bool fuzzyWholePath = false;
    bool usesPathMatcher = false;
    std::unique_ptr<EntryPaths> builtPaths;  // every folder's path, built before the workers start
    std::unique_ptr<FolderVerdicts> folders;  // parent:, infolder:, depth:
    std::vector<uint32_t> found;             // the records to visit, found by this scan
    const std::vector<uint32_t>* list = nullptr;  // those to visit, when not all

    // Where workers stop early: the first list index that ended the search,
    // and (index order) the last chunk any row can come from.
    std::atomic<size_t> firstEnd{noEnd};
    std::atomic<size_t> lastUsefulChunk{noEnd};
    // sort: by a size or time: what a row must reach to be among the best
    // (sortValue), raised by every worker whose top-K is full.
    std::atomic<uint64_t> sortBound{0};
    bool sortsByValue = false;  // a ranked scan sorted by a size or time
    bool boundBeforeName = false;  // ... and no term reads the name
    bool textTermsReadPath = false;     // a|b choices
    bool recordTermsReadPath = false;   // case: and !terms
};

// A worker's memos, kept from chunk to chunk.
struct WorkerScratch {
    std::unique_ptr<EntryPaths> ownPaths;
    EntryPaths* paths = nullptr;
    std::u16string path;
    std::vector<uint32_t> folderDistances;
    std::vector<uint32_t> chain;
    std::optional<PathTermMatcher> pathMatcher;
};

// The rows of one chunk, as a single pass over it would leave them.
struct ChunkRows {
    std::vector<Candidate> best;
    std::vector<Collected> collected;
    DriveBuckets drives;
    size_t certain = 0;
    uint64_t matched = 0;
    uint64_t visited = 0;
    Step end = Step::Next;
    size_t endIndex = noEnd;  // list index of the record that ended it
    char16_t refusedDrive = 0;
    std::vector<uint32_t> matches;
};

class ChunkScan {
public:
    ChunkScan(ScanShared& shared, WorkerScratch& scratch, ChunkRows& rows)
        : shared_(shared), index_(shared.index), request_(shared.request), filters_(request_.filters),
          query_(filters_.query), scratch_(scratch), rows_(rows), best_{request_.limit, {}, {query_.sort}},
          sortBound_(shared.sortBound.load(std::memory_order_relaxed)) {
        rows_.drives.limit = request_.limit;
    }

    // Visits list indices [from, to); stops early at an ending record.
    void run(size_t chunk, size_t from, size_t to) {
        for (size_t at = from; at < to; ++at) {
            if (at > shared_.firstEnd.load(std::memory_order_relaxed)) break;
            if (chunk > shared_.lastUsefulChunk.load(std::memory_order_relaxed)) break;
            const size_t i = shared_.list != nullptr ? (*shared_.list)[at] : at;
            if (shared_.builtPaths) shared_.builtPaths->prefetch(at + 16);
            if (shared_.list != nullptr) prefetchListed(at);
            else if (request_.mode == CollectMode::Ranked) prefetchFolder(at + 16);
            ++rows_.visited;
            const Step step = visit(i);
            if (step == Step::Next) continue;
            if (step != Step::Stop) {
                rows_.end = step;
                rows_.endIndex = at;
                size_t seen = shared_.firstEnd.load();
                while (at < seen && !shared_.firstEnd.compare_exchange_weak(seen, at)) {
                }
            }
            break;
        }
        rows_.best = std::move(best_.heap);
    }

private:
    // The records of a list lie far apart: ask for the columns a visit reads
    // a few records ahead, and for the name once its start is there.
    void prefetchListed(size_t at) const {
        const std::vector<uint32_t>& list = *shared_.list;
        if (at + 16 < list.size()) {
            const uint32_t ahead = list[at + 16];
            __builtin_prefetch(&index_.category[ahead]);
            __builtin_prefetch(&index_.isDirectory[ahead]);
            __builtin_prefetch(&index_.nameStart[ahead]);
            __builtin_prefetch(&index_.nameLength[ahead]);
            __builtin_prefetch(&index_.folder[ahead]);
            if (!filters_.extensions.empty()) __builtin_prefetch(&index_.extension[ahead]);
        }
        if (at + 8 < list.size()) {
            const uint32_t ahead = list[at + 8];
            __builtin_prefetch(index_.foldedNames.data() + index_.nameStart[ahead]);
            __builtin_prefetch(index_.names.data() + index_.nameStart[ahead]);
            __builtin_prefetch(&index_.folders.pathLength[index_.folder[ahead]]);
        }
    }

    // A full scan reads its records in order, but their folders' memos in
    // no order at all: ask for those ahead.
    void prefetchFolder(size_t ahead) const {
        if (ahead >= index_.folder.size()) return;
        const uint32_t node = index_.folder[ahead];
        __builtin_prefetch(&index_.folders.pathLength[node]);
        if (!scratch_.folderDistances.empty()) __builtin_prefetch(&scratch_.folderDistances[node]);
    }

    Step visit(size_t i) {
        if (engineState().searchGeneration.load(std::memory_order_relaxed) != request_.generation) {
            return Step::Cancelled;
        }
        const SearchArguments& arguments = request_.arguments;
        const uint8_t category = index_.category[i];
        // Categories from 7 up are filtered by no button.
        if (arguments.categoryMask != 0 && category < 7 && !(arguments.categoryMask & (1u << category))) {
            return Step::Next;
        }
        const bool isDirectory = index_.isDirectory[i] != 0;
        if (!filters_.extensions.empty()) {
            if (isDirectory ? !filters_.foldersPassExtensions : shared_.extensionPasses[index_.extension[i]] == 0) {
                return Step::Next;
            }
        }
        if (shared_.folders && !shared_.folders->admits(i)) return Step::Next;
        // A sort alone needs nothing of the name to pass a record over, nor
        // does a size or date term that the stored details already fail.
        if (shared_.boundBeforeName && belowSortBound(i, isDirectory)) return Step::Next;
        if (!query_.details.empty() && hasStoredDetails(index_, i) &&
            !detailsPass(query_.details, isDirectory, index_.size[i], index_.createdUnix[i], index_.modifiedUnix[i])) {
            return Step::Next;
        }
        if (!shared_.textsToCheck.empty() && !containsAll(foldedNameAt(index_, i), shared_.textsToCheck)) {
            return Step::Next;
        }
        const std::u16string_view name = fileNameOf(nameAt(index_, i));
        bool pathBuilt = false;
        int32_t score = 0;
        if (request_.mode == CollectMode::Ranked && filters_.scored) {
            const std::optional<int32_t> scored = scoreOf(i, name, isDirectory, pathBuilt);
            if (!scored) return Step::Next;
            if (*scored == regexGaveUp) return Step::RegexTooComplex;
            score = *scored;
        }
        if (!query_.caseTexts.empty() || !query_.excluded.empty()) {
            if (!pathBuilt && shared_.recordTermsReadPath) {
                scratch_.paths->pathOf(i, scratch_.path);
                pathBuilt = true;
            }
            const std::u16string_view path = pathBuilt ? std::u16string_view(scratch_.path) : std::u16string_view();
            if (!caseTextsPass(query_.caseTexts, name, path)) return Step::Next;
            const Exclusion exclusion = excludedBy(query_.excluded, filters_.excludedExpressions, name, path,
                                                   scratch_.paths->sizeOf(i), isDirectory, extensionAt(index_, i));
            if (exclusion == Exclusion::GaveUp) return Step::RegexTooComplex;
            if (exclusion == Exclusion::LeftOut) return Step::Next;
        }
        if (shared_.sortsByValue && !shared_.boundBeforeName && belowSortBound(i, isDirectory)) return Step::Next;
        // Made only for a record that passed: most do not.
        Candidate candidate{static_cast<uint32_t>(i), isDirectory, name, {}, score, 0, 0, 0, 0,
                            extensionAt(index_, i)};
        if (query_.hasContent && isDirectory) return Step::Next;
        // Sizes and times are read only where a filter or a row needs them:
        // each is another column, far from the rest for a scattered record.
        bool needsDetails = false;
        if (filters_.needDetails) {
            needsDetails = !storedDetails(index_, i, candidate);
            if (!needsDetails && !inRanges(arguments, candidate.size, candidate.createdUnix)) return Step::Next;
            if (!needsDetails && !detailsPass(query_.details, isDirectory, candidate.size, candidate.createdUnix,
                                              candidate.modifiedUnix)) {
                return Step::Next;
            }
        }
        std::u16string& path = scratch_.path;
        if (query_.hasContent) {
            if (!pathBuilt) scratch_.paths->pathOf(i, path);
            pathBuilt = true;
            if (const char16_t letter = imageDriveOf(path, request_.imageLetters)) {
                rows_.refusedDrive = letter;
                return Step::ImageDrive;
            }
        }
        if (request_.keepMatches) rows_.matches.push_back(static_cast<uint32_t>(i));
        const bool pending = needsDetails || query_.hasContent;
        if (!pending) ++rows_.matched;
        const bool byValue = shared_.sortsByValue && !pending;
        if (request_.mode == CollectMode::Ranked && !pending && best_.heap.size() >= request_.limit &&
            compareSortedBeforePath(query_.sort, sortFieldsOf(candidate), sortFieldsOf(best_.heap.front())) > 0) {
            return Step::Next;  // worse than every row kept, whatever its path
        }
        if (!pathBuilt) scratch_.paths->pathOf(i, path);
        if (!filters_.needDetails) storedDetails(index_, i, candidate);
        if (request_.mode == CollectMode::IndexOrder) {
            candidate.path = path;
            rows_.collected.push_back({rowOf(index_, candidate), pending, needsDetails, i});
            // Nothing after the limit-th certain row can be among the first.
            if (!pending && ++rows_.certain >= request_.limit) return Step::Stop;
        } else if (request_.mode == CollectMode::Ranked) {
            candidate.path = path;
            if (pending) rows_.collected.push_back({rowOf(index_, candidate), true, needsDetails, i});
            else best_.offer(std::move(candidate));
            if (byValue && best_.heap.size() >= request_.limit) raiseSortBound();
        } else if (rows_.drives.wants(path)) {
            candidate.path = path;
            rows_.drives.add({rowOf(index_, candidate), pending, needsDetails, i});
        }
        return Step::Next;
    }

    // sort: by a size or time: whether the record, with its details stored,
    // is worse than what a full top-K already holds (it is counted when it
    // passes, but no candidate is made for it).
    bool belowSortBound(size_t i, bool isDirectory) {
        if (query_.hasContent || !hasStoredDetails(index_, i)) return false;
        const uint64_t size = index_.size[i];
        const int64_t created = index_.createdUnix[i];
        const int64_t modified = index_.modifiedUnix[i];
        const uint64_t value = sortValue(query_.sort, size, created, modified, index_.changedUnix[i]);
        // The shared bound is read now and then: a line every worker reads
        // at every record and some write would go back and forth.
        if ((++sinceBoundRead_ & 1023) == 0) {
            sortBound_ = std::max(sortBound_, shared_.sortBound.load(std::memory_order_relaxed));
        }
        if (value >= sortBound_) return false;
        if (inRanges(request_.arguments, size, created) && detailsPass(query_.details, isDirectory, size, created, modified)) {
            ++rows_.matched;
        }
        return true;
    }

    void raiseSortBound() {
        const Candidate& front = best_.heap.front();
        const uint64_t worst =
            sortValue(query_.sort, front.size, front.createdUnix, front.modifiedUnix, front.changedUnix);
        if (worst <= sortBound_) return;
        sortBound_ = worst;
        uint64_t bound = shared_.sortBound.load(std::memory_order_relaxed);
        while (bound < worst && !shared_.sortBound.compare_exchange_weak(bound, worst, std::memory_order_relaxed)) {
        }
    }

    // Fills the fuzzy memo of node and of its ancestors not yet measured.
    void measureFolder(uint32_t node) {
        std::vector<uint32_t>& memo = scratch_.folderDistances;
        if (memo[node] != unknownFolderDistance) return;
        const FolderTree& tree = index_.folders;
        std::vector<uint32_t>& chain = scratch_.chain;
        chain.clear();
        uint32_t up = node;
        for (; up != 0 && memo[up] == unknownFolderDistance; up = tree.parent[up]) chain.push_back(up);
        uint32_t above = up == 0 ? fuzzyWordsDistance({}, query_) : memo[up];
        for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
            above = std::min(above, fuzzyWordsDistance(tree.name[*it], query_));
            memo[*it] = above;
        }
    }

    // The ranked score, or nothing when the record is no result.
    std::optional<int32_t> scoreOf(size_t i, std::u16string_view name, bool isDirectory, bool& pathBuilt) {
        EntryPaths& paths = *scratch_.paths;
        int32_t score = 0;
        int32_t pathPart = 0;
        size_t pathSize = 0;
        const uint32_t node = index_.folder[i];
        if (!query_.alternatives.empty()) {
            // a|b: the best choice.
            if (shared_.textTermsReadPath) {
                paths.pathOf(i, scratch_.path);
                pathBuilt = true;
            }
            score = bestAlternativeScore(name, pathBuilt ? std::u16string_view(scratch_.path) : std::u16string_view(),
                                         paths.sizeOf(i), isDirectory, query_, filters_.expression.get());
        } else if (scratch_.pathMatcher && scratch_.pathMatcher->part(i, pathPart, pathSize)) {
            score = scoreWithPathPart(name, {}, pathSize, isDirectory, query_, nullptr, pathPart);
        } else if (!query_.hasPath && !query_.hasRegex && !query_.hasFuzzy) {
            // A name term reads only the path's length.
            score = scoreWithPathPart(name, {}, paths.sizeOf(i), isDirectory, query_, nullptr, 0);
        } else if (query_.hasFuzzy && !query_.hasPath && !query_.hasRegex && !shared_.fuzzyWholePath && node != 0 &&
                   name.size() == index_.nameLength[i]) {
            // Its folder is measured from the folder names alone: the name is
            // all a fuzzy term reads.
            measureFolder(node);
            score = scoreWithPathPart(name, {}, paths.sizeOf(i), isDirectory, query_, nullptr, 0,
                                      &scratch_.folderDistances[node]);
        } else {
            const CompiledRegex* expression = filters_.expression.get();
            if (expression != nullptr) {
                // Most records are settled by the start of their path and name.
                const std::u16string_view folder = paths.folderText(node);
                const std::u16string_view stored = nameAt(index_, i);
                const size_t size = node == 0 ? stored.size() : folder.size() + 1 + stored.size();
                const char16_t first =
                    node == 0 ? (stored.empty() ? u'\0' : stored[0]) : (folder.empty() ? u'\\' : folder[0]);
                if (!regexMayPlace(first, size, name, *expression)) return std::nullopt;
            }
            paths.pathOf(i, scratch_.path);
            pathBuilt = true;
            // A fuzzy term measures each folder once; a name holding a
            // slash would move the folder part, so it is measured alone.
            uint32_t* folderDistance = query_.hasFuzzy && node != 0 && name.size() == index_.nameLength[i]
                                           ? &scratch_.folderDistances[node]
                                           : nullptr;
            score = scoreEntry(name, scratch_.path, isDirectory, query_, expression, folderDistance);
        }
        if (score == regexGaveUp) return score;
        if (score < 0) return std::nullopt;
        return score;
    }

    ScanShared& shared_;
    const InstalledIndex& index_;
    const ScanRequest& request_;
    const Filters& filters_;
    const SearchQuery& query_;
    WorkerScratch& scratch_;
    ChunkRows& rows_;
    BestOf<Candidate, CandidateOrder> best_;
    uint64_t sortBound_;  // this worker's view of shared_.sortBound
    size_t sinceBoundRead_ = 0;
};

// a|b: the records whose names hold the longest required text of some
// choice, ascending, when every choice has one; nothing otherwise.
std::optional<std::vector<uint32_t>> alternativeNameHolders(const InstalledIndex& index, const SearchQuery& query) {
    if (query.alternatives.empty()) return std::nullopt;
    std::vector<std::u16string> longest;
    for (const SearchQuery& alternative : query.alternatives) {
        std::vector<std::u16string> texts = requiredNameTexts(alternative);
        if (texts.empty()) return std::nullopt;
        longest.push_back(std::move(*std::max_element(
            texts.begin(), texts.end(), [](const auto& a, const auto& b) { return a.size() < b.size(); })));
    }
    return nameHolders(index, longest);
}

// A text every matching path holds, upper-cased: the longest word of a
// plain path term, or what a regular expression requires; empty for none.
std::u16string requiredPathText(const SearchQuery& query) {
    std::u16string text;
    if (query.hasPath && !query.pathHasWildcard && query.alternatives.empty()) {
        for (const std::u16string& word : query.pathWords) {
            if (word.size() > text.size()) text = upperCased(word);
        }
    }
    if (query.hasRegex) {
        std::u16string required = requiredRegexText(query.regexTerm);
        if (required.size() > text.size()) text = std::move(required);
    }
    return text;
}

void prepareWorker(ScanShared& shared, WorkerScratch& scratch) {
    if (scratch.paths != nullptr) return;
    if (shared.builtPaths) {
        scratch.paths = shared.builtPaths.get();
    } else {
        scratch.ownPaths = std::make_unique<EntryPaths>(shared.index);
        scratch.paths = scratch.ownPaths.get();
    }
    const SearchQuery& query = shared.request.filters.query;
    if (query.hasFuzzy) scratch.folderDistances.assign(shared.index.folders.parent.size(), unknownFolderDistance);
    if (shared.usesPathMatcher) scratch.pathMatcher.emplace(query, shared.index, *scratch.paths);
}

// Index order: the chunks' rows in turn, up to the limit-th certain row.
// Returns the chunk whose ending record comes before that row (its outcome
// is the search's), or null.
const ChunkRows* mergeIndexOrder(std::vector<ChunkRows>& chunks, const ScanShared& shared, ScanResult& result) {
    size_t certain = 0;
    for (ChunkRows& chunk : chunks) {
        for (Collected& entry : chunk.collected) {
            const bool isCertain = !entry.pending;
            const size_t position = entry.position;
            result.collected.push_back(std::move(entry));
            if (isCertain && ++certain >= shared.request.limit) {
                result.matched = certain;
                // A full pass stops right after this record.
                if (shared.list == nullptr) result.inspected = position + 1;
                return nullptr;
            }
        }
        if (chunk.end != Step::Next && chunk.end != Step::Stop) {
            result.matched = certain;
            return &chunk;
        }
    }
    result.matched = certain;
    return nullptr;
}

}  // namespace

SortFields sortFieldsOf(const Candidate& candidate) {
    return {candidate.score,        candidate.isDirectory,  candidate.name,
            candidate.path,         candidate.extension,    candidate.size,
            candidate.createdUnix,  candidate.modifiedUnix, candidate.changedUnix};
}

bool CandidateOrder::operator()(const Candidate& a, const Candidate& b) const {
    const int order = compareSorted(sort, sortFieldsOf(a), sortFieldsOf(b));
    return order != 0 ? order < 0 : a.position < b.position;
}

bool DriveBuckets::wants(std::u16string_view path) {
    const auto [slot, added] = slots.try_emplace(driveKey(path), buckets.size());
    if (added) {
        buckets.emplace_back();
        buckets.back().reserve(128);
        certain.push_back(0);
    }
    return certain[slot->second] < limit;
}

void DriveBuckets::add(Collected collected) {
    const size_t slot = slots.at(driveKey(collected.row.path));
    if (!collected.pending) ++certain[slot];
    buckets[slot].push_back(std::move(collected));
}

bool inRanges(const SearchArguments& arguments, uint64_t size, int64_t createdUnix) {
    return size >= arguments.minSize && size <= arguments.maxSize && createdUnix >= arguments.createdFrom &&
           createdUnix <= arguments.createdTo;
}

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

ScanResult scanIndex(const InstalledIndex& index, const ScanRequest& request) {
    const Filters& filters = request.filters;
    const SearchQuery& query = filters.query;
    const size_t count = entryCount(index);
    ScanShared shared{index, request, {}, requiredNameTexts(query), {}, fuzzyReadsWholePath(query), false, {}, {}, {}, nullptr};
    if (!filters.extensions.empty()) {
        shared.extensionPasses.resize(index.extensions.size());
        for (size_t id = 0; id < index.extensions.size(); ++id) {
            shared.extensionPasses[id] = filters.extensions.contains(index.extensions[id]) ? 1 : 0;
        }
    }
    shared.usesPathMatcher =
        request.mode == CollectMode::Ranked && query.alternatives.empty() && PathTermMatcher::suits(query);
    shared.sortsByValue = request.mode == CollectMode::Ranked && sortsByValue(query.sort);
    shared.textTermsReadPath = textTermsReadPath(query);
    shared.recordTermsReadPath = recordTermsReadPath(query);
    shared.boundBeforeName = shared.sortsByValue && !filters.scored && query.caseTexts.empty() &&
                             query.excluded.empty() && shared.nameTexts.empty() && !query.hasContent;
    if (!query.folderTerms.empty()) shared.folders = std::make_unique<FolderVerdicts>(index, query.folderTerms);

    shared.textsToCheck = shared.nameTexts;
    ScanResult result;
    result.drives.limit = request.limit;
    // The candidates come from an earlier search of the same revision; one
    // past the end would mean the index changed without a new revision.
    if (request.candidates != nullptr && (request.candidates->empty() || request.candidates->back() < count)) {
        shared.list = request.candidates;
    } else if (std::optional<std::vector<uint32_t>> holders = alternativeNameHolders(index, query)) {
        shared.found = std::move(*holders);
        shared.list = &shared.found;
    } else if (!shared.nameTexts.empty()) {
        // Every result's name holds the longest required text: find where it
        // stands in the whole upper-cased name column at once, then look at
        // those records alone, in index order.
        const std::u16string* longest = &shared.nameTexts.front();
        for (const std::u16string& text : shared.nameTexts) {
            if (text.size() > longest->size()) longest = &text;
        }
        shared.found = nameHolders(index, *longest);
        shared.list = &shared.found;
        shared.textsToCheck.erase(shared.textsToCheck.begin() + (longest - shared.nameTexts.data()));
    } else if (const std::u16string text = requiredPathText(query); text.size() >= 2) {
        shared.found = pathHolders(index, text);
        shared.list = &shared.found;
    } else if (request.mode == CollectMode::Ranked && !shared.usesPathMatcher &&
               (query.hasRegex || (query.hasFuzzy && (query.hasPath || shared.fuzzyWholePath)))) {
        // Such a scan reads nearly every path: build the folders' paths once
        // and ask for each ahead, as the processor does not on its own.
        shared.builtPaths = std::make_unique<EntryPaths>(index);
        shared.builtPaths->buildAll();
    }
    // A list of candidates stands for a look at every record.
    result.inspected = count;

    const size_t records = shared.list != nullptr ? shared.list->size() : count;
    // Index order stops at its limit, often early: small chunks, so that
    // the workers waste little past the one that completes it.
    const size_t chunkCount = request.mode == CollectMode::IndexOrder
                                  ? searchChunks(records, searchWorkers(), 16384, SIZE_MAX)
                                  : searchChunks(records, searchWorkers(), 50000, 2 * searchWorkers());
    const size_t workers = std::min(searchWorkers(), chunkCount);
    std::vector<ChunkRows> chunks(chunkCount);
    std::vector<WorkerScratch> scratch(workers);
    // Index order: once the chunks before one hold every row wanted, the
    // chunks after it have nothing to add.
    std::mutex settle;
    std::vector<uint8_t> finished(chunkCount, 0);
    size_t settledThrough = 0;
    size_t certainSoFar = 0;
    runChunks(chunkCount, workers, [&](size_t chunk, size_t worker) {
        const size_t from = chunk * records / chunkCount;
        const size_t to = (chunk + 1) * records / chunkCount;
        prepareWorker(shared, scratch[worker]);
        ChunkScan(shared, scratch[worker], chunks[chunk]).run(chunk, from, to);
        if (request.mode != CollectMode::IndexOrder) return;
        std::lock_guard guard(settle);
        finished[chunk] = 1;
        while (shared.lastUsefulChunk.load() == noEnd && settledThrough < chunkCount && finished[settledThrough] != 0) {
            certainSoFar += chunks[settledThrough].certain;
            if (certainSoFar >= request.limit || chunks[settledThrough].end != Step::Next) {
                shared.lastUsefulChunk.store(settledThrough);
            }
            ++settledThrough;
        }
    });

    const auto outcomeOf = [&](const ChunkRows& chunk) {
        switch (chunk.end) {
            case Step::Cancelled: return SearchOutcome::Cancelled;
            case Step::RegexTooComplex: return SearchOutcome::RegexTooComplex;
            default: result.refusedDrive = chunk.refusedDrive; return SearchOutcome::ImageDrive;
        }
    };
    for (const ChunkRows& chunk : chunks) {
        if (chunk.end == Step::Cancelled) {
            result.outcome = SearchOutcome::Cancelled;
            if (shared.list == nullptr) {
                result.inspected = 0;
                for (const ChunkRows& visited : chunks) result.inspected += visited.visited;
            }
            return result;
        }
    }
    if (request.mode == CollectMode::IndexOrder) {
        if (const ChunkRows* ended = mergeIndexOrder(chunks, shared, result)) result.outcome = outcomeOf(*ended);
        return result;
    }
    for (const ChunkRows& chunk : chunks) {
        if (chunk.end != Step::Next) {
            result.outcome = outcomeOf(chunk);
            return result;
        }
    }
    BestOf<Candidate, CandidateOrder> best{request.limit, {}, {query.sort}};
    for (ChunkRows& chunk : chunks) {
        result.matched += chunk.matched;
        for (Candidate& candidate : chunk.best) best.offer(std::move(candidate));
        for (Collected& entry : chunk.collected) result.collected.push_back(std::move(entry));
        // Each chunk kept no more rows of a drive than could be used.
        for (size_t b = 0; b < chunk.drives.buckets.size(); ++b) {
            for (Collected& entry : chunk.drives.buckets[b]) {
                if (result.drives.wants(entry.row.path)) result.drives.add(std::move(entry));
            }
        }
        if (request.keepMatches) result.matches.insert(result.matches.end(), chunk.matches.begin(), chunk.matches.end());
    }
    result.best = std::move(best.heap);
    return result;
}
