// Saving and loading a cache of 1,000,000 synthetic records (paths of the
// usual depth and length), to a temp folder: milliseconds and MB/s each way.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "base/file_categories.h"
#include "base/path_text.h"
#include "base/utf_text.h"
#include "engine/cache/cache_location.h"
#include "engine/cache/index_cache.h"
#include "tests/support/temp_tree.h"

namespace {

constexpr size_t recordCount = 1000000;

FileIndex syntheticIndex() {
    FileIndex index;
    index.driveLetter = u"C";
    index.includeDirectories = true;
    index.rootPath = u"C:\\";
    index.records.reserve(recordCount);
    const char* extensions[] = {"txt", "dll", "jpg", "cpp", "h", "mp3", "zip", "json"};
    for (size_t i = 0; i < recordCount; ++i) {
        std::string path = "C:\\Users\\someone\\Projects\\project";
        path += std::to_string(i / 5000);
        path += "\\src\\module";
        path += std::to_string(i / 100);
        path += "\\file_";
        path += std::to_string(i);
        path += '.';
        path += extensions[i % 8];
        FileRecord& record = index.records.emplace_back();
        record.fileReference = i + 1;
        record.parentReference = i / 100 + 1;
        record.path = utf8ToWide(path);
        record.extension = extensionOf(record.path);
        record.category = classifyExtension(false, record.extension);
        record.size = i * 37;
        record.createdUnix = 1600000000 + static_cast<int64_t>(i);
        record.modifiedUnix = record.createdUnix + 60;
        record.changedUnix = record.modifiedUnix;
    }
    return index;
}

struct CacheBench {
    CacheBench() {
        setenv("XDG_CACHE_HOME", tree.nativePath().c_str(), 1);
        saveIndexCache(index);
        bytes = std::filesystem::file_size(cacheFilePath(u'C', true, false));
    }
    TempTree tree;
    FileIndex index = syntheticIndex();
    uint64_t bytes = 0;
};

CacheBench& bench() {
    static CacheBench* shared = new CacheBench();
    return *shared;
}

void saveCache(benchmark::State& state) {
    CacheBench& b = bench();
    for (auto _ : state) {
        if (!saveIndexCache(b.index)) state.SkipWithError("save failed");
    }
    state.SetBytesProcessed(static_cast<int64_t>(b.bytes * state.iterations()));
    state.counters["fileMB"] = static_cast<double>(b.bytes) / 1e6;
}

void loadCache(benchmark::State& state) {
    CacheBench& b = bench();
    std::optional<FileIndex> loaded;
    for (auto _ : state) {
        loaded = loadIndexCache(u'C', true, false);
        if (!loaded || loaded->records.size() != recordCount) state.SkipWithError("load failed");
        benchmark::DoNotOptimize(loaded);
        // Freeing the result is the caller's work, not the load's.
        state.PauseTiming();
        loaded.reset();
        state.ResumeTiming();
    }
    state.SetBytesProcessed(static_cast<int64_t>(b.bytes * state.iterations()));
}

}  // namespace

BENCHMARK(saveCache)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(loadCache)->Unit(benchmark::kMillisecond)->UseRealTime();

BENCHMARK_MAIN();
