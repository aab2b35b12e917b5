// Regular expressions that backtrack hard, searched over synthetic records:
// what a query costs under the engine's per-record match limit, against the
// same query under PCRE2's default limit (10,000,000), which the engine used
// before. Under the default a query over a million records runs for many
// minutes, so it is timed over a sample and scaled to a million ("ms/1M",
// processor time).
// The limit is right when no query here spends more than about 2 s per
// million records, while ordinary expressions (tests/search) still match.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <ctime>
#include <mutex>
#include <vector>

#include "engine/core/engine_state.h"
#include "engine/core/index_install.h"
#include "engine/core/index_views.h"
#include "engine/search/regex.h"
#include "engine/search/search.h"
#include "tests/support/synthetic_index.h"

namespace {

constexpr uint32_t pcre2DefaultLimit = 10000000;

void install(size_t count) {
    static size_t installed = 0;
    if (installed == count) return;
    IndexWriteView index(engineState());
    installRecords(*index, syntheticRecords(count));
    installed = count;
}

// records: how many are searched; limit: the per-record match limit.
void backtracking(benchmark::State& state, const char* query, size_t records, uint32_t limit) {
    install(records);
    setRegexMatchLimitForTesting(limit);
    SearchArguments arguments;
    arguments.query = query;
    arguments.limit = 2000;
    SearchOutcome outcome = SearchOutcome::Rows;
    SearchTiming timing{};
    double milliseconds = 0;
    for (auto _ : state) {
        std::vector<SearchRow> rows;
        // Processor time: the machine is shared, and wall time drifts with its load.
        const std::clock_t start = std::clock();
        outcome = runSearch(arguments, timing, rows);
        milliseconds = 1000.0 * static_cast<double>(std::clock() - start) / CLOCKS_PER_SEC;
    }
    setRegexMatchLimitForTesting(0);
    state.counters["ms/1M"] = milliseconds * 1000000.0 / static_cast<double>(records);
    state.counters["inspected"] = static_cast<double>(timing.inspected);
    state.counters["rows"] = static_cast<double>(timing.rowCount);
    state.counters["gaveUp"] = outcome == SearchOutcome::RegexTooComplex ? 1 : 0;
}

void withLimit(benchmark::State& state, const char* query) { backtracking(state, query, 1000000, regexMatchLimit); }
void withDefault(benchmark::State& state, const char* query) { backtracking(state, query, 2000, pcre2DefaultLimit); }
// Other limits, to see where the line falls: a higher one lets more patterns
// through and costs more per record on those that come close to it.
void withLimitOf(benchmark::State& state, const char* query) {
    backtracking(state, query, 1000000, static_cast<uint32_t>(state.range(0)));
}

// Nested repeats (exponential), then stacked wildcards before a part that
// never matches (polynomial, harder as k grows), then an ordinary pattern.
#define REGEX_CASE(label, pattern)                                                                    \
    BENCHMARK_CAPTURE(withLimit, label, pattern)->Unit(benchmark::kMillisecond)->Iterations(1);   \
    BENCHMARK_CAPTURE(withDefault, label, pattern)->Unit(benchmark::kMillisecond)->Iterations(1);  \
    BENCHMARK_CAPTURE(withLimitOf, label, pattern)                                                \
        ->Arg(100)->Arg(300)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond)->Iterations(1);

REGEX_CASE(nested_words, "regex:^(\\w+)+$")
REGEX_CASE(nested_words_spaces, "regex:^(\\w+\\s?)+$")
REGEX_CASE(nested_any, "regex:(.+)+\\d{5}")
REGEX_CASE(wild_2, "regex:(.*e){2}\\d{5}")
REGEX_CASE(wild_3, "regex:(.*e){3}\\d{5}")
REGEX_CASE(wild_4, "regex:(.*e){4}\\d{5}")
REGEX_CASE(wild_6, "regex:(.*e){6}\\d{5}")
REGEX_CASE(alternation, "regex:(a|e|i|o|u|\\w)+\\d{5}")
REGEX_CASE(ordinary, "regex:report.*\\d{4}")

}  // namespace

BENCHMARK_MAIN();
