// A size filter with no name term (`--min-size 10M`) over one million
// records: with sizes stored in the index (what the MFT reader and walks
// give) against the same records with none stored, where each one is looked
// up on the disk. The records name no real files, so the second figure is a
// lower bound: a failed look-up is the cheapest one there is.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <mutex>
#include <shared_mutex>
#include <vector>

#include "engine/core/engine_state.h"
#include "engine/core/index_install.h"
#include "engine/core/index_views.h"
#include "include/kestrion.h"
#include "tests/support/synthetic_index.h"

namespace {

constexpr size_t recordCount = 1000000;
constexpr uint64_t tenMegabytes = 10ull << 20;

void install(bool sizesStored) {
    std::vector<FileRecord> records = syntheticRecords(recordCount);
    if (!sizesStored) {
        for (FileRecord& record : records) {
            record.size = 0;
            record.createdUnix = record.modifiedUnix = record.changedUnix = 0;
        }
    }
    IndexWriteView index(engineState());
    installRecords(*index, std::move(records));
    engineState().indexReady = true;
}

void minimumSize(benchmark::State& state) {
    install(state.range(0) != 0);
    SearchTiming timing{};
    for (auto _ : state) {
        char* json = zent_search_files_json("", nullptr, tenMegabytes, UINT64_MAX, INT64_MIN, INT64_MAX, 2000, false, 0);
        // The read-only form: this library version's read-write one can
        // rewrite the pointer under GCC.
        benchmark::DoNotOptimize(static_cast<const char*>(json));
        zent_free_string(json);
        zent_get_last_search_timing(&timing);
    }
    state.counters["rows"] = static_cast<double>(timing.rowCount);
}

}  // namespace

BENCHMARK(minimumSize)->ArgName("sizes_stored")->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->Iterations(3);

BENCHMARK_MAIN();
