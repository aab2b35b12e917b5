// Walk of a large real tree (default /usr; KESTRION_BENCH_WALK names another)
// through a drive letter mapped to it. Compare with `find` on the same tree,
// warm cache, one core: taskset -c 0 build/linux/bench_volume_walk.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <string>

#include "engine/indexing/volume_walk.h"
#include "platform/posix/drive_map.h"

namespace {

void mapWalkDrive() {
    const char* root = std::getenv("KESTRION_BENCH_WALK");
    const std::string drives = std::string("C=/;W=") + (root ? root : "/usr");
    setenv("KESTRION_DRIVES", drives.c_str(), 1);
    reloadDriveMap();
}

void walkTree(benchmark::State& state) {
    mapWalkDrive();
    const bool includeDirectories = state.range(0) != 0;
    size_t entries = 0;
    FileIndex index;
    for (auto _ : state) {
        bool cancelled = false;
        std::string error;
        if (!indexVolumeWalk(u'W', index, includeDirectories, WorkTicket{}, cancelled, error)) {
            state.SkipWithError(error.c_str());
            return;
        }
        entries = index.records.size();
        benchmark::DoNotOptimize(index.records.data());
        // Freeing the result is the caller's work, not the walk's.
        state.PauseTiming();
        index = FileIndex{};
        state.ResumeTiming();
    }
    state.counters["entries"] = static_cast<double>(entries);
    state.counters["entries/s"] =
        benchmark::Counter(static_cast<double>(entries) * static_cast<double>(state.iterations()),
                           benchmark::Counter::kIsRate);
}

}  // namespace

BENCHMARK(walkTree)->ArgName("withFolders")->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->UseRealTime();

BENCHMARK_MAIN();
