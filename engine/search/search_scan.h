// The part of a search that reads the index: every test the index can answer,
// run over the records in chunks on the search workers, each chunk keeping its
// own rows, then merged so that the answer is the one a single pass in index
// order gives. Runs under the shared indexLock; asks no file anything.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "engine/index/installed_index.h"
#include "engine/search/regex.h"
#include "engine/search/search.h"
#include "engine/search/search_query.h"
#include "engine/search/search_row.h"
#include "engine/search/sort_order.h"

struct Filters {
    SearchQuery query;
    ExtensionSet extensions;
    bool foldersPassExtensions = false;
    CompiledRegexPtr expression;
    bool sizeFilter = false;
    bool dateFilter = false;
    bool needDetails = false;
    bool scored = false;  // the query has a text term to rank by
    std::vector<CompiledRegexPtr> excludedExpressions;  // by query.excluded
};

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
    std::u16string_view extension = {};
};

SortFields sortFieldsOf(const Candidate& candidate);

// The order of the rows (rank, or a sort: key), with ties in index order:
// chunks scanned on several threads then keep the same rows as one pass would.
struct CandidateOrder {
    SortOrder sort;
    bool operator()(const Candidate& a, const Candidate& b) const;
};

// The best `capacity` items by better, the worst retained on top of the heap.
template <typename Item, typename Better>
struct BestOf {
    size_t capacity;
    std::vector<Item> heap;
    Better better;

    void offer(Item item) {
        if (heap.size() < capacity) {
            heap.push_back(std::move(item));
            std::push_heap(heap.begin(), heap.end(), better);
        } else if (better(item, heap.front())) {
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
    size_t limit = 0;
    std::unordered_map<char16_t, size_t> slots;
    std::vector<std::vector<Collected>> buckets;
    std::vector<size_t> certain;

    // False when the drive already has enough rows.
    bool wants(std::u16string_view path);
    // After wants() for the same path.
    void add(Collected collected);
};

SearchRow rowOf(const InstalledIndex& index, const Candidate& candidate);

// Whether a size and creation time lie within the search's ranges.
bool inRanges(const SearchArguments& arguments, uint64_t size, int64_t createdUnix);

// What one search asks of the index.
struct ScanRequest {
    const SearchArguments& arguments;
    const Filters& filters;
    CollectMode mode;
    size_t limit;
    uint64_t generation;
    std::u16string_view imageLetters;
    // The only records that can match, ascending; null when any can.
    const std::vector<uint32_t>* candidates = nullptr;
    // Keep the position of every record that passed (ranked searches).
    bool keepMatches = false;
};

struct ScanResult {
    SearchOutcome outcome = SearchOutcome::Rows;
    char16_t refusedDrive = 0;
    // Index order: its rows up to the limit. Otherwise: the rows that
    // still need the file system, in index order.
    std::vector<Collected> collected;
    std::vector<Candidate> best;  // ranked: the best certain rows, unsorted
    DriveBuckets drives;          // interleaved
    uint64_t inspected = 0;
    uint64_t matched = 0;
    std::vector<uint32_t> matches;  // with keepMatches
};

ScanResult scanIndex(const InstalledIndex& index, const ScanRequest& request);
