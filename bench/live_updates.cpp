// Live updates of a walked drive, on a generated tree in the temp folder:
//  followCreates    10,000 files created in a watched tree of 100,000: time
//                   from the last write until all are in the index, CPU of
//                   the watcher while idle, and memory per watched folder
//                   (inotify forced: fanotify needs no per-folder watch).
//  reconcileAfterLoad  a tree of KESTRION_BENCH_RECONCILE entries (default
//                   200,000) of which 1% changed while nothing ran: the walk
//                   and swap behind a cache load, against a fresh walk and
//                   `find` over the same tree in the same run; the swap split
//                   into matching (shared lock) and applying (exclusive).
#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <mutex>
#include <shared_mutex>
#include <string>
#include <thread>

#include "engine/core/engine_state.h"
#include "engine/core/index_install.h"
#include "engine/indexing/volume_walk.h"
#include "engine/live/folder_reconcile.h"
#include "include/kestrion.h"
#include "platform/directory_watch.h"
#include "tests/support/cache_folder.h"
#include "tests/support/temp_tree.h"

namespace {

using Clock = std::chrono::steady_clock;

double seconds(Clock::duration duration) { return std::chrono::duration<double>(duration).count(); }

double cpuSeconds() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
           static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

long residentKiB() {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind("VmRSS:", 0) == 0) return std::atol(line.c_str() + 6);
    }
    return 0;
}

void touch(const std::filesystem::path& path) { std::ofstream(path).put('x'); }

// "g<f % 32>/d<f>", built in place: GCC 12 warns about the temporaries of a + chain.
std::filesystem::path generatedFolder(const TempTree& tree, int f) {
    std::string relative = "g";
    relative += std::to_string(f % 32);
    relative += "/d";
    relative += std::to_string(f);
    return tree.nativePath(relative);
}

// folders x filesPerFolder files, two levels deep.
void generate(const TempTree& tree, int folders, int filesPerFolder, const char* prefix) {
    for (int f = 0; f < folders; ++f) {
        const std::filesystem::path folder = generatedFolder(tree, f);
        std::filesystem::create_directories(folder);
        for (int i = 0; i < filesPerFolder; ++i) {
            std::string name = prefix;
            name += std::to_string(i);
            name += ".txt";
            touch(folder / name);
        }
    }
}

void followCreates(benchmark::State& state) {
    ScopedCacheFolder cache;
    TempTree tree(u'W');
    ScopedEnvironment environment;
    environment.set(u"KESTRION_WATCHER", std::u16string(u"inotify"));
    constexpr int folders = 1000;
    generate(tree, folders, 100, "f");
    const int64_t base = folders * 100;

    // Memory per watched folder: a watch of the same tree on its own.
    const long before = residentKiB();
    auto probe = std::make_unique<DirectoryWatch>();
    openDirectoryWatch(tree.engineRoot(), *probe);
    const long after = residentKiB();
    probe.reset();

    zent_start_indexing("W", false, false);
    while (!zent_is_index_ready() || zent_is_indexing()) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    std::this_thread::sleep_for(std::chrono::seconds(2));  // the walk behind the job

    for (auto _ : state) {
        const double cpuBefore = cpuSeconds();
        std::this_thread::sleep_for(std::chrono::seconds(3));
        state.counters["idleCpuPercent"] = (cpuSeconds() - cpuBefore) / 3.0 * 100.0;

        for (int f = 0; f < folders; f += 10) {
            const std::filesystem::path folder = generatedFolder(tree, f);
            for (int i = 0; i < 100; ++i) touch(folder / ("new" + std::to_string(i) + ".txt"));
        }
        const auto lastWrite = Clock::now();
        while (zent_indexed_file_count() < base + 10000) std::this_thread::sleep_for(std::chrono::milliseconds(1));
        const double latency = seconds(Clock::now() - lastWrite);
        state.SetIterationTime(latency);
        state.counters["msAfterLastWrite"] = latency * 1000.0;
    }
    state.counters["watchedFolders"] = folders + 33;
    state.counters["userBytesPerFolder"] = static_cast<double>(after - before) * 1024.0 / (folders + 33);
    zent_unload_index();
}

void reconcileAfterLoad(benchmark::State& state) {
    const char* setting = std::getenv("KESTRION_BENCH_RECONCILE");
    const int entries = setting ? std::atoi(setting) : 200000;
    const int folders = entries / 100;
    TempTree tree(u'W');
    generate(tree, folders, 100, "f");

    FileIndex walked;
    bool cancelled = false;
    std::string error;
    indexVolumeWalk(u'W', walked, false, WorkTicket{}, cancelled, error);
    InstalledIndex installed;
    installIndex(installed, std::move(walked));
    // 1% changed while nothing ran: half removed, half new.
    for (int f = 0; f < folders; f += 2) {
        const std::filesystem::path folder = generatedFolder(tree, f);
        std::filesystem::remove(folder / "f0.txt");
        touch(folder / "added.txt");
    }

    for (auto _ : state) {
        auto start = Clock::now();
        FileIndex fresh;
        indexVolumeWalk(u'W', fresh, false, WorkTicket{}, cancelled, error);
        const double walkSeconds = seconds(Clock::now() - start);
        const double freshEntries = static_cast<double>(fresh.records.size());
        fresh = FileIndex{};  // the reconcile below runs beside one index, as it does in the engine

        start = Clock::now();
        const std::string command = "find " + tree.nativePath().string() + " >/dev/null";
        if (std::system(command.c_str()) != 0) state.SkipWithError("find failed");
        const double findSeconds = seconds(Clock::now() - start);

        start = Clock::now();
        std::vector<FolderScan> scans{scanFolder({tree.engineRoot(), true})};
        const double scanSeconds = seconds(Clock::now() - start);
        // Matching reads the index (shared lock: searches go on); only the
        // swap of the differences holds it exclusively.
        start = Clock::now();
        const ReconcilePlan plan = planReconcile(installed, tree.engineRoot(), scans, false);
        const double matchSeconds = seconds(Clock::now() - start);
        start = Clock::now();
        applyReconcile(installed, plan);
        const double exclusiveSeconds = seconds(Clock::now() - start);
        const double swapSeconds = matchSeconds + exclusiveSeconds;

        state.SetIterationTime(scanSeconds + swapSeconds);
        state.counters["entries"] = freshEntries;
        state.counters["freshWalkMs"] = walkSeconds * 1000.0;
        state.counters["findMs"] = findSeconds * 1000.0;
        state.counters["reconcileScanMs"] = scanSeconds * 1000.0;
        state.counters["matchSharedMs"] = matchSeconds * 1000.0;
        state.counters["swapExclusiveMs"] = exclusiveSeconds * 1000.0;
        state.counters["reconcileVsWalk"] = (scanSeconds + swapSeconds) / walkSeconds;
        state.counters["reconcileVsFind"] = (scanSeconds + swapSeconds) / findSeconds;
    }
}

}  // namespace

BENCHMARK(followCreates)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(reconcileAfterLoad)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
