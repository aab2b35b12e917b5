// The whole duplicate scan (index already installed, warm cache) over a
// generated tree of about 20,000 files and 2 GB: groups of copies, pairs
// that differ only in the middle, equal sizes with other contents, many
// unique sizes, and small files below the 1 MiB minimum.
//
//   bench_duplicates                  makes the tree in the temporary folder,
//                                     measures, and deletes it
//   bench_duplicates --tree=DIR       measures an existing tree
//   bench_duplicates --make-tree=DIR  only writes the tree (for comparisons,
//                                     bench/compare-duplicates.sh)
// coldScan hands the tree's pages back to the system before each scan.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <mutex>
#include <set>
#include <shared_mutex>
#include <string>
#include <vector>

#include "bench/page_cache.h"
#include "engine/core/engine_state.h"
#include "engine/core/index_install.h"
#include "engine/core/index_views.h"
#include "include/kestrion.h"
#include "platform/posix/drive_map.h"

namespace fs = std::filesystem;

namespace {

struct Random {
    uint64_t state;
    uint64_t next() {
        state ^= state << 13;
        state ^= state >> 7;
        state ^= state << 17;
        return state;
    }
    uint64_t below(uint64_t limit) { return next() % limit; }
};

constexpr uint64_t mebibyte = 1024 * 1024;

std::string bytesOf(uint64_t size, uint64_t seed) {
    std::string bytes(size, '\0');
    Random random{seed * 0x9E3779B97F4A7C15ULL + 1};
    for (size_t i = 0; i + 8 <= size; i += 8) {
        const uint64_t word = random.next();
        std::memcpy(bytes.data() + i, &word, 8);
    }
    return bytes;
}

class TreeWriter {
public:
    explicit TreeWriter(fs::path root) : root_(std::move(root)) {}
    void write(const std::string& bytes) {
        char folderName[32];
        char fileName[32];
        std::snprintf(folderName, sizeof folderName, "d%03llu", static_cast<unsigned long long>(count_ / 100));
        std::snprintf(fileName, sizeof fileName, "f%05llu.bin", static_cast<unsigned long long>(count_));
        const fs::path folder = root_ / folderName;
        if (count_ % 100 == 0) fs::create_directories(folder);
        std::ofstream(folder / fileName, std::ios::binary)
            .write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
        ++count_;
        total_ += bytes.size();
    }
    uint64_t files() const { return count_; }
    uint64_t bytes() const { return total_; }

private:
    fs::path root_;
    uint64_t count_ = 0;
    uint64_t total_ = 0;
};

void makeTree(const fs::path& root) {
    TreeWriter tree(root);
    Random random{42};
    std::set<uint64_t> used;
    // A size between low and high MiB that no other candidate has.
    auto freshSize = [&](uint64_t low, uint64_t high) {
        for (;;) {
            const uint64_t size = low * mebibyte + random.below((high - low) * mebibyte);
            if (used.insert(size).second) return size;
        }
    };
    uint64_t seed = 1;
    auto copies = [&](uint64_t size, int count) {
        const std::string bytes = bytesOf(size, seed++);
        for (int i = 0; i < count; ++i) tree.write(bytes);
    };
    for (int i = 0; i < 40; ++i) copies(freshSize(1, 3), 2);
    for (int i = 0; i < 15; ++i) copies(freshSize(1, 3), 3);
    for (int i = 0; i < 5; ++i) copies(freshSize(1, 3), 5);
    copies(freshSize(63, 64), 2);
    copies(freshSize(24, 25), 3);
    // Equal size, first and last 64 KiB; one byte differs in the middle.
    auto middlePair = [&](uint64_t size) {
        std::string bytes = bytesOf(size, seed++);
        tree.write(bytes);
        bytes[size / 2] ^= 0x5A;
        tree.write(bytes);
    };
    for (int i = 0; i < 40; ++i) middlePair(freshSize(1, 3));
    middlePair(freshSize(32, 33));
    // Equal size, other contents.
    for (int i = 0; i < 30; ++i) {
        const uint64_t size = freshSize(1, 3);
        tree.write(bytesOf(size, seed++));
        tree.write(bytesOf(size, seed++));
    }
    while (used.size() < 1000 - 30) tree.write(bytesOf(freshSize(1, 2), seed++));
    // Below the minimum: never candidates, but every tool walks past them.
    while (tree.files() < 20000) tree.write(bytesOf(1024 + random.below(31 * 1024), seed++));
    std::cerr << "tree: " << tree.files() << " files, " << tree.bytes() / mebibyte << " MiB in " << root << "\n";
}

fs::path& treeRoot() {
    static fs::path root;
    return root;
}

// The tree's files and folders become the installed index under drive B.
void installTree(const fs::path& root) {
    treeRoot() = root;
    const std::string mapping = "B=" + root.string();
    setenv("KESTRION_DRIVES", mapping.c_str(), 1);
    reloadDriveMap();
    std::vector<FileRecord> records;
    uint64_t reference = 1;
    const size_t rootLength = root.string().size() + 1;
    for (const fs::directory_entry& entry : fs::recursive_directory_iterator(root)) {
        const std::string relative = entry.path().string().substr(rootLength);
        std::u16string path = u"B:\\";
        for (const char c : relative) path.push_back(c == '/' ? u'\\' : static_cast<char16_t>(c));
        FileRecord record;
        record.fileReference = reference++;
        record.path = std::move(path);
        record.isDirectory = entry.is_directory();
        records.push_back(std::move(record));
    }
    EngineState& state = engineState();
    IndexWriteView index(state);
    installRecords(*index, std::move(records));
    state.indexReady = true;
}

void wholeScan(benchmark::State& state) {
    size_t groups = 0;
    for (auto _ : state) {
        char* json = zent_find_duplicates_json(0, 1000, 400);
        if (json == nullptr) {
            state.SkipWithError(zent_last_error());
            return;
        }
        groups = 0;
        for (const char* at = json; (at = std::strstr(at, "\"groupId\"")) != nullptr; ++at) ++groups;
        zent_free_string(json);
    }
    state.counters["groups"] = static_cast<double>(groups);
}
// CPU time counts the worker threads too: the machine may be shared, and
// wall time then includes waiting for a core.
BENCHMARK(wholeScan)->Unit(benchmark::kMillisecond)->UseRealTime()->MeasureProcessCPUTime()->MinWarmUpTime(1.0);

// The same with the tree's files out of the page cache before every scan.
void coldScan(benchmark::State& state) {
    for (auto _ : state) {
        state.PauseTiming();
        evictFromPageCache(treeRoot());
        state.ResumeTiming();
        char* json = zent_find_duplicates_json(0, 1000, 400);
        if (json == nullptr) {
            state.SkipWithError(zent_last_error());
            return;
        }
        zent_free_string(json);
    }
}
BENCHMARK(coldScan)->Unit(benchmark::kMillisecond)->UseRealTime()->MeasureProcessCPUTime()->Iterations(2);

}  // namespace

int main(int argc, char** argv) {
    fs::path tree;
    bool temporary = false;
    std::vector<char*> rest;
    for (int i = 0; i < argc; ++i) {
        const std::string_view argument = argv[i];
        if (argument.starts_with("--make-tree=")) {
            makeTree(fs::path(argument.substr(12)));
            return 0;
        }
        if (argument.starts_with("--tree=")) tree = fs::path(argument.substr(7));
        else rest.push_back(argv[i]);
    }
    if (tree.empty()) {
        tree = fs::temp_directory_path() / ("kestrion-duplicates-bench-" + std::to_string(getpid()));
        temporary = true;
        makeTree(tree);
    }
    installTree(tree);
    int count = static_cast<int>(rest.size());
    benchmark::Initialize(&count, rest.data());
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    if (temporary) fs::remove_all(tree);
    return 0;
}
