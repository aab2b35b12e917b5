// Saving and loading the cache of the synthetic index (1,000,000 records, or
// KESTRION_BENCH_RECORDS), to a temp folder, the way the engine does it:
// a save copies what it writes under the shared lock (snapshotUnderLock) and
// writes after it; a load reads the file into a store ready to swap in.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>

#include "engine/cache/cache_location.h"
#include "engine/cache/index_cache.h"
#include "tests/support/synthetic_index.h"
#include "tests/support/temp_tree.h"

namespace {

struct CacheBench {
    CacheBench() {
        setenv("XDG_CACHE_HOME", tree.nativePath().c_str(), 1);
        FileIndex built;
        built.driveLetter = u"C";
        built.includeDirectories = true;
        built.rootPath = u"C:\\";
        built.records = syntheticRecords(benchRecordCount());
        installed = storeOf(std::move(built));
        saveIndexCache(snapshot());
        bytes = std::filesystem::file_size(cacheFilePath(u'C', true, false));
    }
    CachedIndex snapshot() const { return snapshotForCache(installed, 0, 0, false, true, false, u"C"); }

    TempTree tree;
    InstalledIndex installed;
    uint64_t bytes = 0;
};

CacheBench& bench() {
    static CacheBench* shared = new CacheBench();
    return *shared;
}

void snapshotUnderLock(benchmark::State& state) {
    CacheBench& b = bench();
    for (auto _ : state) {
        CachedIndex snapshot = b.snapshot();
        benchmark::DoNotOptimize(snapshot);
        state.PauseTiming();
        snapshot = CachedIndex();
        state.ResumeTiming();
    }
}

void saveCache(benchmark::State& state) {
    CacheBench& b = bench();
    for (auto _ : state) {
        if (!saveIndexCache(b.snapshot())) state.SkipWithError("save failed");
    }
    state.SetBytesProcessed(static_cast<int64_t>(b.bytes * state.iterations()));
    state.counters["fileMB"] = static_cast<double>(b.bytes) / 1e6;
}

void loadCache(benchmark::State& state) {
    CacheBench& b = bench();
    std::optional<CachedIndex> loaded;
    for (auto _ : state) {
        loaded = loadCachedStore(u'C', true, false);
        if (!loaded || entryCount(loaded->store) != entryCount(b.installed)) {
            state.SkipWithError("load failed");
            break;
        }
        pruneNonDirectories(loaded->store);
        benchmark::DoNotOptimize(loaded);
        // Freeing the result is the caller's work, not the load's.
        state.PauseTiming();
        loaded.reset();
        state.ResumeTiming();
    }
    state.SetBytesProcessed(static_cast<int64_t>(b.bytes * state.iterations()));
}

}  // namespace

BENCHMARK(snapshotUnderLock)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(saveCache)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(loadCache)->Unit(benchmark::kMillisecond)->UseRealTime();

BENCHMARK_MAIN();
