// Indexing a simulated NTFS volume of a million entries from its MFT, and
// applying a journal batch of 10,000 file creations to the installed index.
#include <benchmark/benchmark.h>

#include <mutex>
#include <random>
#include <string>
#include <vector>

#include "base/utf_text.h"
#include "engine/core/engine_state.h"
#include "engine/core/index_install.h"
#include "engine/indexing/mft_indexer.h"
#include "engine/live/apply_usn_changes.h"
#include "tests/support/simulated_volume.h"

namespace {

constexpr int entryCount = 1000000;

// A tree shaped like a system drive: about one folder in ten, folders three
// to nine levels deep, names of 6 to 24 characters with common extensions.
SimulatedVolume& millionEntryVolume() {
    static SimulatedVolume* volume = [] {
        auto* built = new SimulatedVolume(u'M');
        std::mt19937 random(42);
        const char16_t* extensions[] = {u".dll", u".txt", u".jpg", u".png", u".exe", u".json", u".xml",
                                        u".mp3", u".pdf", u".cpp", u".h",   u".zip", u"",     u".log"};
        std::vector<uint64_t> folders{built->root()};
        std::vector<int> depth{0};
        auto name = [&](int length) {
            std::u16string text;
            for (int i = 0; i < length; ++i) text.push_back(static_cast<char16_t>(u'a' + random() % 26));
            return text;
        };
        for (int i = 1; i < entryCount; ++i) {
            // Newer folders are likelier parents, so the tree grows deep.
            const size_t pick = folders.size() - 1 - std::min<size_t>(random() % 64, folders.size() - 1);
            const uint64_t parent = folders[pick];
            if (random() % 10 == 0 && depth[pick] < 9) {
                folders.push_back(built->addEntry(parent, name(6 + random() % 12), true));
                depth.push_back(depth[pick] + 1);
            } else {
                built->addEntry(parent, name(6 + random() % 18) + extensions[random() % 14], false);
            }
        }
        return built;
    }();
    return *volume;
}

void BM_IndexMillionEntryVolume(benchmark::State& state) {
    SimulatedVolume& volume = millionEntryVolume();
    size_t records = 0;
    for (auto _ : state) {
        FileIndex index;
        bool cancelled = false;
        std::string error;
        if (!indexVolumeMft(volume.letter(), index, true, WorkTicket{}, cancelled, error)) state.SkipWithError(error.c_str());
        records = index.records.size();
        benchmark::DoNotOptimize(index.records.data());
        state.PauseTiming();  // freeing the index is the installer's cost, not the indexer's
        FileIndex().records.swap(index.records);
        index = FileIndex();
        state.ResumeTiming();
    }
    state.counters["records"] = static_cast<double>(records);
    state.counters["entries/s"] =
        benchmark::Counter(static_cast<double>(entryCount), benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_IndexMillionEntryVolume)->Unit(benchmark::kMillisecond)->Iterations(5)->UseRealTime();

void BM_ApplyTenThousandCreations(benchmark::State& state) {
    SimulatedVolume& volume = millionEntryVolume();
    static const uint64_t folder = volume.createFolder(volume.home(), "incoming");
    static std::vector<UsnChange>* batch = [&volume] {
        auto* changes = new std::vector<UsnChange>();
        for (int i = 0; i < 10000; ++i) {
            const std::string name = "created-" + std::to_string(i) + ".txt";
            const uint64_t file = volume.createFile(folder, name, "content");
            changes->push_back({file, folder, utf8ToWide(name), false, 0x80000102});
        }
        return changes;
    }();
    FileIndex built;
    bool cancelled = false;
    std::string error;
    if (!indexVolumeMft(volume.letter(), built, true, WorkTicket{}, cancelled, error)) state.SkipWithError(error.c_str());
    // The creations happened after the index was captured: drop their records.
    std::erase_if(built.records, [](const FileRecord& record) { return record.parentReference == folder; });
    InstalledIndex installed;
    for (auto _ : state) {
        state.PauseTiming();
        FileIndex copy = built;
        installIndex(installed, std::move(copy));
        state.ResumeTiming();
        applyUsnChanges(installed, *batch, true);
    }
    state.counters["records"] = static_cast<double>(::entryCount(installed));
}
BENCHMARK(BM_ApplyTenThousandCreations)->Unit(benchmark::kMillisecond)->Iterations(5)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
