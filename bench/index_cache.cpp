// Saving and loading the cache of the synthetic index (1,000,000 records, or
// KESTRION_BENCH_RECORDS), to a temp folder, the way the engine does it:
// a save copies what it writes under the shared lock (snapshotUnderLock) and
// writes after it; a load reads the file into a store ready to swap in.
// storeMemory tells what each part of the loaded store costs a record.
#include <benchmark/benchmark.h>
#include <malloc.h>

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

// Bytes a text holds on the heap beyond its own object (short ones stay inside).
size_t textHeap(const std::u16string& text) {
    return text.capacity() > 7 ? (text.capacity() + 1) * sizeof(char16_t) + 8 : 0;
}

void storeMemory(benchmark::State& state) {
    bench();  // writes the file
    for (auto _ : state) {
        const struct mallinfo2 before = mallinfo2();
        std::optional<CachedIndex> loaded = loadCachedStore(u'C', true, false);
        const struct mallinfo2 after = mallinfo2();
        if (!loaded) {
            state.SkipWithError("load failed");
            break;
        }
        InstalledIndex& store = loaded->store;
        const double count = static_cast<double>(entryCount(store));
        const auto perRecord = [&](size_t bytes) { return static_cast<double>(bytes) / count; };
        forEachColumn(store, [&](auto& column) { state.counters["columns"] += perRecord(column.capacity() * sizeof(column[0])); });
        state.counters["names"] = perRecord(store.names.capacity() * sizeof(char16_t));
        state.counters["foldedNames"] = perRecord(store.foldedNames.capacity() * sizeof(char16_t));
        state.counters["owners"] = perRecord((store.ownerStart.capacity() + store.ownerPosition.capacity()) * 4);
        state.counters["positions"] = perRecord(store.positions.bytes());
        size_t folderHeap = 0;
        for (const std::u16string& name : store.folders.name) folderHeap += textHeap(name);
        state.counters["folderTree"] = perRecord(store.folders.parent.capacity() * 4 + store.folders.slots.capacity() * 4 +
                                                 store.folders.name.capacity() * sizeof(std::u16string) + folderHeap);
        state.counters["folders"] = static_cast<double>(store.folders.parent.size());
        state.counters["storeBytes"] = perRecord(storeBytes(store));
        state.counters["heap"] = perRecord((after.uordblks + after.hblkhd) - (before.uordblks + before.hblkhd));
    }
}

}  // namespace

BENCHMARK(storeMemory)->Iterations(1);
BENCHMARK(snapshotUnderLock)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(saveCache)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(loadCache)->Unit(benchmark::kMillisecond)->UseRealTime();

BENCHMARK_MAIN();
