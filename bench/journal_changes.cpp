// Single journal changes applied to a generated index of KESTRION_BENCH_RECORDS
// entries (default 1,000,000, about 8% folders), the time the exclusive lock
// would be held for each:
//  fileCreate     one created file, a batch of its own (the first after the
//                 install, then the mean and worst of 200)
//  folderRename   the folder with the most entries below renamed and back
//                 (first time, then the mean of 20)
//  folderDelete   folders with about 10,000 entries below, deleted by their
//                 own journal record
//  deletePath     zent_delete_path of one real file, through the export
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "base/utf_text.h"
#include "engine/core/engine_state.h"
#include "engine/core/index_install.h"
#include "engine/core/index_views.h"
#include "engine/indexing/usn_record.h"
#include "engine/live/apply_usn_changes.h"
#include "include/kestrion.h"
#include "tests/support/model_tree.h"
#include "tests/support/synthetic_index.h"
#include "tests/support/temp_tree.h"

namespace {

using Clock = std::chrono::steady_clock;
// Reference of the tree's root: model() grows everything under it, and the climb in subtreeSizes
// stops there.
constexpr uint64_t root = 5;
constexpr uint32_t reasonCreate = 0x00000100;

double microseconds(Clock::duration duration) { return std::chrono::duration<double, std::micro>(duration).count(); }

// Grown on the first call and shared after that. The benchmarks change only installed indexes, so
// item() keeps giving a folder's first name and parent whatever was applied.
ModelTree& model() {
    static ModelTree tree = [] {
        ModelTree grown(root, u"T:\\", 1);
        grown.grow(benchRecordCount());
        return grown;
    }();
    return tree;
}

// Each call installs a whole index of its own, so the changes of one benchmark never reach the
// next.
InstalledIndex freshIndex() {
    InstalledIndex index;
    installIndex(index, indexOf(model(), true));
    return index;
}

// Entries below each folder.
std::vector<size_t> subtreeSizes(const InstalledIndex& index) {
    const ModelTree& tree = model();
    // Indexed by file reference, not by position in the index, hence as long as the largest
    // reference plus one. The index must not be empty, as the result of max_element is read at
    // once.
    std::vector<size_t> sizes(*std::max_element(index.fileReference.begin(), index.fileReference.end()) + 1, 0);
    for (size_t i = 0; i < entryCount(index); ++i) {
        // Each entry adds one to every folder above it except the root. With root/A/B/file, the
        // file counts for B and A, and B counts for A: A gets 2, B gets 1. The parents come from
        // the model, so the index must still match it.
        for (uint64_t up = tree.item(index.fileReference[i]).parent; up != root; up = tree.item(up).parent) ++sizes[up];
    }
    return sizes;
}

// The caller has built the batch and missed exists before the clock starts, so only the apply call
// is measured.
double applyTimed(InstalledIndex& index, const std::vector<UsnChange>& batch) {
    std::vector<FileLookup> missed;
    const auto start = Clock::now();
    applyUsnChanges(index, batch, true, {}, missed);
    return microseconds(Clock::now() - start);
}

void fileCreate(benchmark::State& state) {
    InstalledIndex index = freshIndex();
    const uint64_t folder = index.fileReference[entryCount(index) / 2];
    // The middle entry may be a file, in which case its parent takes the new files.
    const uint64_t parent = model().item(folder).isDirectory ? folder : model().item(folder).parent;
    for (auto _ : state) {
        // The first change after an install grows every column out of its
        // build size; the rest find room.
        double first = 0;
        double total = 0;
        double worst = 0;
        // 201 creations: number 0 is kept apart as the first, and the other 200 make the mean and
        // the worst. Reference and name both change with i, so none repeats an earlier one.
        for (uint64_t i = 0; i <= 200; ++i) {
            const double us = applyTimed(index, {{90000000 + i, parent, u"created " + utf8ToWide(std::to_string(i)) +
                                                                       u".txt", false, reasonCreate}});
            if (i == 0) {
                first = us;
                continue;
            }
            total += us;
            worst = std::max(worst, us);
        }
        // The library wants seconds: a total of 600 us is a mean of 3 us, handed over as 0.000003.
        state.SetIterationTime(total / 200 / 1e6);
        state.counters["firstUs"] = first;
        state.counters["meanUs"] = total / 200;
        state.counters["worstUs"] = worst;
    }
}

void folderRename(benchmark::State& state) {
    InstalledIndex index = freshIndex();
    const std::vector<size_t> sizes = subtreeSizes(index);
    // The position in sizes is the folder's reference. On a tie the lowest reference wins.
    const uint64_t folder = static_cast<uint64_t>(std::max_element(sizes.begin(), sizes.end()) - sizes.begin());
    const ModelItem item = model().item(folder);
    for (auto _ : state) {
        const double first = applyTimed(index, {{folder, item.parent, item.name + u" renamed", true,
                                                 usnReasonRenameNewName}});
        double total = 0;
        for (int i = 0; i < 20; ++i) {
            // The first rename left the new name in place, so even rounds restore the old one and
            // odd rounds set the new one again. That way each of the 20 changes really alters the
            // name.
            const std::u16string name = i % 2 == 0 ? item.name : item.name + u" renamed";
            total += applyTimed(index, {{folder, item.parent, name, true, usnReasonRenameNewName}});
        }
        state.SetIterationTime(total / 20 / 1e6);
        state.counters["entriesBelow"] = static_cast<double>(sizes[folder]);
        state.counters["firstUs"] = first;
        state.counters["meanUs"] = total / 20;
    }
}

void folderDelete(benchmark::State& state) {
    for (auto _ : state) {
        // A deletion uses the index up, so each iteration installs a new one, outside the measured
        // time.
        InstalledIndex index = freshIndex();
        const std::vector<size_t> sizes = subtreeSizes(index);
        uint64_t folder = 0;
        for (uint64_t f = 0; f < sizes.size(); ++f) {
            // Of the folders with 5,000 to 20,000 entries below, the one nearest 10,000 wins:
            // 9,000 replaces 12,000, and a later 11,000, equally far off, does not replace 9,000.
            // The subtraction is done in double because an unsigned 9,000 - 10,000 would wrap
            // around.
            if (sizes[f] >= 5000 && sizes[f] <= 20000 && (folder == 0 || std::abs(static_cast<double>(sizes[f]) - 1e4) <
                                                                             std::abs(static_cast<double>(sizes[folder]) - 1e4))) {
                folder = f;
            }
        }
        // A small KESTRION_BENCH_RECORDS can end here: below 5,000 entries no folder can qualify.
        if (folder == 0) {
            state.SkipWithError("no folder of about 10,000 entries");
            return;
        }
        const ModelItem item = model().item(folder);
        const double us = applyTimed(index, {{folder, item.parent, item.name, true, usnReasonFileDelete}});
        state.SetIterationTime(us / 1e6);
        state.counters["entriesBelow"] = static_cast<double>(sizes[folder]);
        state.counters["ms"] = us / 1000;
    }
}

void deletePath(benchmark::State& state) {
    TempTree tree(u'T');
    EngineState& engine = engineState();
    {
        IndexWriteView index(engine);
        installIndex(*index, indexOf(model(), true));
        engine.indexReady = true;
    }
    // Files of the index made real on the disk, one for each deletion, from
    // the end of the index.
    std::vector<std::u16string> files;
    const std::vector<ModelEntry> entries = model().entries();
    for (auto it = entries.rbegin(); it != entries.rend(); ++it) {
        const ModelEntry& entry = *it;
        if (files.size() == 5) break;
        // Taking only references divisible by 97 spreads the chosen files out instead of using
        // neighbours.
        if (entry.isDirectory || entry.reference % 97 != 0) continue;
        // Drops the three characters of "T:\" and turns the separators round: T:\a\b.txt becomes
        // a/b.txt.
        std::string relative = wideToUtf8(entry.path.substr(3));
        std::replace(relative.begin(), relative.end(), '\\', '/');
        tree.writeFile(relative, "x");
        files.push_back(entry.path);
    }
    size_t next = 0;
    for (auto _ : state) {
        const std::string path = wideToUtf8(files[next++ % files.size()]);
        const auto start = Clock::now();
        const bool deleted = zent_delete_path(path.c_str(), false);
        // The time is taken before the result is checked and the entries are counted, so neither
        // is part of it.
        const double us = microseconds(Clock::now() - start);
        if (!deleted) state.SkipWithError("delete failed");
        state.SetIterationTime(us / 1e6);
        IndexReadView index(engine);
        state.counters["entries"] = static_cast<double>(entryCount(*index));
    }
    // The engine state outlives this benchmark, so it is emptied and marked not ready before the
    // temp tree goes.
    IndexWriteView index(engine);
    installRecords(*index, {});
    engine.indexReady = false;
}

}  // namespace

// One iteration only: a second would create the same references and names again. Manual time
// reports what SetIterationTime was given, leaving out the setup.
BENCHMARK(fileCreate)->Iterations(1)->UseManualTime()->Unit(benchmark::kMicrosecond);
// A second iteration would find the folder already carrying the new name, and its first rename
// would change nothing.
BENCHMARK(folderRename)->Iterations(1)->UseManualTime()->Unit(benchmark::kMicrosecond);
BENCHMARK(folderDelete)->Iterations(3)->UseManualTime()->Unit(benchmark::kMillisecond);
// Five iterations for the five files collected; a sixth would come back to one already deleted.
BENCHMARK(deletePath)->Iterations(5)->UseManualTime()->Unit(benchmark::kMicrosecond);

BENCHMARK_MAIN();
