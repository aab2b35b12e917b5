// Cost of scoreRecord per record for each kind of ranked term, over synthetic
// records shaped like a Windows drive.
#include <benchmark/benchmark.h>

#include <algorithm>

#include "base/path_text.h"
#include "engine/search/name_matching.h"
#include "engine/search/query_parser.h"
#include "tests/support/reference_fuzzy.h"
#include "tests/support/synthetic_index.h"

namespace {

// Built on the first call and kept for the whole run, so every benchmark scores the same million
// records and none pays for building them twice. The vector is never deleted, which keeps
// references and pointers into it valid; callers fetch it before their timed loop, so the build is
// not measured.
const std::vector<FileRecord>& records() {
    static const auto* built = new std::vector<FileRecord>(syntheticRecords(1000000));
    return *built;
}

// Parsing and regex compilation happen once, ahead of the timed loop, so the figure is scoring
// alone. A score of zero still counts as a match; only a negative one is a miss.
void scoreAll(benchmark::State& state, const char16_t* query) {
    const std::vector<FileRecord>& all = records();
    const SearchQuery parsed = parseQuery(query);
    const CompiledRegexPtr expression = parsed.hasRegex ? compileRegex(parsed.regexTerm) : nullptr;
    size_t matches = 0;
    for (auto _ : state) {
        // Reset on each pass, so the counter reports the matches of one pass and not a sum that
        // grows with the iterations.
        matches = 0;
        for (size_t i = 0; i < all.size(); ++i) {
            if (scoreRecord(all[i], parsed, expression.get()) >= 0) ++matches;
        }
        benchmark::DoNotOptimize(matches);
    }
    state.counters["matches"] = static_cast<double>(matches);
    // The rate flag divides by the elapsed seconds and the invert flag takes the reciprocal, which
    // leaves nanoseconds per record. With 1,000,000 records, 10 iterations and 0.5 s: the value is
    // 0.01, the rate 0.02, the inverse 50 ns.
    state.counters["ns/record"] = benchmark::Counter(static_cast<double>(all.size()) * state.iterations() / 1e9,
                                                     benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

// The same records in the order a folder walk lists them: each folder's
// entries together.
const std::vector<FileRecord>& walkOrderRecords() {
    static const auto* sorted = [] {
        std::vector<const FileRecord*> order;
        for (const FileRecord& record : records()) order.push_back(&record);
        // Sorts pointers, leaving the shared records untouched. The key is the path without its
        // file name, and the stable sort keeps entries of one folder in their original order.
        std::stable_sort(order.begin(), order.end(), [](const FileRecord* a, const FileRecord* b) {
            const std::u16string_view pathA = a->path;
            const std::u16string_view pathB = b->path;
            return pathA.substr(0, pathA.size() - fileNameOf(pathA).size()) <
                   pathB.substr(0, pathB.size() - fileNameOf(pathB).size());
        });
        // Copied in the new order, so the path texts lie in it too, as an
        // indexer's would.
        auto* copy = new std::vector<FileRecord>();
        copy->reserve(order.size());
        for (const FileRecord* record : order) copy->push_back(*record);
        return copy;
    }();
    return *sorted;
}

// The fuzzy part alone, by the engine's matcher and by the table matcher it
// replaced (the same words, one dynamic programme each).
using FuzzyScorer = int32_t (*)(std::u16string_view, std::u16string_view, const SearchQuery&);

int32_t engineFuzzyScore(std::u16string_view name, std::u16string_view path, const SearchQuery& query) {
    return fuzzyScore(name, path, query);
}

// Calls either matcher through the same pointer type, so both pay the same indirect call. Cutting
// the file name out of the path is inside the timed loop for both. With walkOrder set, the sorted
// copy is in memory beside the original.
void fuzzyAll(benchmark::State& state, FuzzyScorer score, const char16_t* query, bool walkOrder = false) {
    const std::vector<FileRecord>& all = walkOrder ? walkOrderRecords() : records();
    const SearchQuery parsed = parseQuery(query);
    size_t matches = 0;
    for (auto _ : state) {
        matches = 0;
        for (size_t i = 0; i < all.size(); ++i) {
            const std::u16string_view path = all[i].path;
            if (score(fileNameOf(path), path, parsed) >= 0) ++matches;
        }
        benchmark::DoNotOptimize(matches);
    }
    state.counters["matches"] = static_cast<double>(matches);
    state.counters["ns/record"] = benchmark::Counter(static_cast<double>(all.size()) * state.iterations() / 1e9,
                                                     benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

}  // namespace

BENCHMARK_CAPTURE(fuzzyAll, reprot, engineFuzzyScore, u"fuzzy:reprot")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(fuzzyAll, reprot_table, referenceFuzzyScore, u"fuzzy:reprot")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(fuzzyAll, reprot_walk_order, engineFuzzyScore, u"fuzzy:reprot", true)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(fuzzyAll, reprot_walk_order_table, referenceFuzzyScore, u"fuzzy:reprot", true)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(fuzzyAll, long_term, engineFuzzyScore, u"fuzzy:presentation_quarterly")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(fuzzyAll, long_term_table, referenceFuzzyScore, u"fuzzy:presentation_quarterly")
    ->Unit(benchmark::kMillisecond);

BENCHMARK_CAPTURE(scoreAll, name_term, u"invoice")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(scoreAll, two_words, u"report summary")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(scoreAll, wildcard, u"*.pdf")->Unit(benchmark::kMillisecond);
// The same query as the fuzzyAll reprot case, but through scoreRecord: the gap between the two is
// what the rest of the scoring adds.
BENCHMARK_CAPTURE(scoreAll, fuzzy, u"fuzzy:reprot")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(scoreAll, regex, u"regex:^img_\\d+\\.jpg$")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(scoreAll, path_term, u"users\\alice")->Unit(benchmark::kMillisecond);

// The floor: one read of every path, the memory traffic any scan pays.
static void touchPaths(benchmark::State& state) {
    const std::vector<FileRecord>& all = records();
    for (auto _ : state) {
        unsigned sum = 0;
        // Reading the last character makes the loop visit the text as well as the record. It needs
        // every path to be non-empty; the sum may wrap, which is harmless for an unsigned value.
        for (const FileRecord& record : all) sum += record.path.back();
        benchmark::DoNotOptimize(sum);
    }
}
BENCHMARK(touchPaths)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();

