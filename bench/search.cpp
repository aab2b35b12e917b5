// zent_search_files_json over one million synthetic records installed through
// the engine (limit 2000, no details; also in the popup's folder scope), the installed index's memory per
// record, and content search over 2,000 text files beside ripgrep (one
// reader thread against rg -j1, the pool against rg's own threads), with the
// bytes read for a file without the term.
#include <benchmark/benchmark.h>
#include <malloc.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <shared_mutex>
#include <random>
#include <string>

#include "app/window/scope_query.h"
#include "base/file_categories.h"
#include "base/path_text.h"
#include "base/utf_text.h"
#include "bench/page_cache.h"
#include "engine/core/engine_state.h"
#include "engine/core/index_install.h"
#include "engine/core/index_views.h"
#include "engine/index/entry_paths.h"
#include "engine/search/content_search.h"
#include "engine/search/date_terms.h"
#include "engine/search/disk_checks.h"
#include "engine/search/name_matching.h"
#include "engine/search/query_parser.h"
#include "engine/search/ranking.h"
#include "engine/search/search.h"
#include "engine/search/search_narrowing.h"
#include "engine/search/search_workers.h"
#include "include/kestrion.h"
#include "platform/file_reader.h"
#include "tests/support/synthetic_index.h"
#include "tests/support/temp_tree.h"

namespace {

// KESTRION_BENCH_RECORDS sets another size (the 10,000,000-record figures).
const size_t recordCount = benchRecordCount();

void install(std::vector<FileRecord>&& records) {
    IndexWriteView index(engineState());
    installRecords(*index, std::move(records));
    engineState().indexReady = true;
}

// Small blocks and the large ones malloc maps directly (the store's columns).
double heapInUse() {
    const struct mallinfo2 info = mallinfo2();
    return static_cast<double>(info.uordblks + info.hblkhd);
}

// Installed once for all name queries (again after a benchmark replaced
// it); reports what the index costs.
double installSyntheticIndex() {
    static const double bytesPerRecord = [] {
        const double before = heapInUse();
        install(syntheticRecords(recordCount));
        return (heapInUse() - before) / recordCount;
    }();
    if (entryCount(*IndexReadView(engineState())) == 0) install(syntheticRecords(recordCount));
    return bytesPerRecord;
}

// Installing a built index of a million records into the store.
void installIndex(benchmark::State& state) {
    const std::vector<FileRecord> built = syntheticRecords(recordCount);
    for (auto _ : state) {
        state.PauseTiming();
        std::vector<FileRecord> copy = built;
        state.ResumeTiming();
        install(std::move(copy));
    }
    install({});
}

// Every entry's full path, as a scan that needs paths builds them.
void buildPaths(benchmark::State& state) {
    installSyntheticIndex();
    IndexReadView view(engineState());
    const InstalledIndex& index = *view;
    std::u16string path;
    for (auto _ : state) {
        EntryPaths paths(index);
        size_t units = 0;
        for (size_t i = 0; i < entryCount(index); ++i) {
            paths.pathOf(i, path);
            units += path.size();
        }
        benchmark::DoNotOptimize(units);
    }
}

// A live rename of a folder with many entries below it, there and back.
void renameFolder(benchmark::State& state) {
    installSyntheticIndex();
    IndexWriteView view(engineState());
    InstalledIndex& index = *view;
    size_t below = 0;
    std::u16string path;
    for (size_t i = 0; i < entryCount(index); ++i) {
        pathAt(index, i, path);
        if (isSameOrBelow(path, u"C:\\Users")) ++below;
    }
    bool there = false;
    for (auto _ : state) {
        renamePathPrefix(index, there ? u"C:\\People" : u"C:\\Users", there ? u"C:\\Users" : u"C:\\People", 0, 0);
        there = !there;
    }
    if (there) renamePathPrefix(index, u"C:\\People", u"C:\\Users", 0, 0);
    state.counters["entries below"] = static_cast<double>(below);
}

void searchOnce(const char* query) {
    char* json = zent_search_files_json(query, nullptr, 0, UINT64_MAX, INT64_MIN, INT64_MAX, 2000, false, 0);
    benchmark::DoNotOptimize(json);
    zent_free_string(json);
}

// Argument: scan threads (0: the hardware's). Every search scans afresh: a
// repeated query would otherwise narrow the last one's matches.
void searchQuery(benchmark::State& state, const char* query) {
    const double bytesPerRecord = installSyntheticIndex();
    setSearchWorkersForTesting(static_cast<size_t>(state.range(0)), 0);
    SearchTiming timing{};
    for (auto _ : state) {
        forgetMatches();
        searchOnce(query);
        zent_get_last_search_timing(&timing);
    }
    setSearchWorkersForTesting(0, 0);
    state.counters["matched"] = static_cast<double>(timing.matched);
    state.counters["rows"] = static_cast<double>(timing.rowCount);
    state.counters["bytes/record"] = bytesPerRecord;
    state.counters["threads"] = static_cast<double>(state.range(0) == 0 ? searchWorkers() : state.range(0));
}

// Queries just under the 32 KiB limit, of the kinds whose work once grew with
// their length: each should cost what its short form costs.
std::string longQuery(std::string_view kind) {
    constexpr size_t limit = 32 * 1024;
    std::string query;
    if (kind == "repeated_word") {
        while (query.size() + 7 <= limit) query += "report ";
    } else if (kind == "fuzzy") {
        query = "fuzzy:" + std::string(limit - 6, 'r');
    } else if (kind == "stars") {
        query = "name:" + std::string(limit - 9, '*') + ".pdf";
    } else if (kind == "star_runs") {
        query = "name:";
        while (query.size() + 2 <= limit) query += "*a";
    } else {
        for (int i = 0; query.size() + 8 <= limit; ++i) query += std::to_string(i) + " ";
    }
    return query;
}

void searchLongQuery(benchmark::State& state, const char* kind) {
    installSyntheticIndex();
    const std::string query = longQuery(kind);
    SearchTiming timing{};
    for (auto _ : state) {
        forgetMatches();
        searchOnce(query.c_str());
        zent_get_last_search_timing(&timing);
    }
    state.counters["matched"] = static_cast<double>(timing.matched);
    state.counters["query bytes"] = static_cast<double>(query.size());
}

// A query in the popup's folder scope (app/window/scope_query.h): the folder
// as the leading regular expression the popup puts before the typed text.
void scopedSearch(benchmark::State& state, const char* query) {
    const std::string scoped = wideToUtf8(scopedQuery(utf8ToWide(query), u"C:\\Users\\alice\\Documents"));
    searchQuery(state, scoped.c_str());
}

// Typing "report" a key at a time: the time of each key after the first,
// which narrows the one before, and what it matched.
void typing(benchmark::State& state) {
    installSyntheticIndex();
    setSearchWorkersForTesting(static_cast<size_t>(state.range(0)), 0);
    const char* keys[] = {"re", "rep", "repo", "repor", "report"};
    std::vector<double> milliseconds(std::size(keys), 0.0);
    std::vector<uint64_t> matched(std::size(keys), 0);
    for (auto _ : state) {
        state.PauseTiming();
        forgetMatches();
        searchOnce("r");
        state.ResumeTiming();
        for (size_t k = 0; k < std::size(keys); ++k) {
            const auto start = std::chrono::steady_clock::now();
            searchOnce(keys[k]);
            milliseconds[k] += std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
            SearchTiming timing{};
            zent_get_last_search_timing(&timing);
            matched[k] = timing.matched;
        }
    }
    setSearchWorkersForTesting(0, 0);
    for (size_t k = 0; k < std::size(keys); ++k) {
        state.counters[std::string(keys[k]) + " ms"] = milliseconds[k] / static_cast<double>(state.iterations());
        state.counters[std::string(keys[k]) + " matched"] = static_cast<double>(matched[k]);
    }
}

// The store's ranked answers against the plainest model of them, at full
// size and on every scan thread: each record scored whole (scoreRecord on its
// full path), sorted by the ranking with ties in index order, the first 2000.
// Run once; an answer that differs fails the benchmark.
void differential(benchmark::State& state) {
    installSyntheticIndex();
    const std::vector<FileRecord> records = syntheticRecords(recordCount);
    const char* queries[] = {"invoice", "report summary", "*.pdf", "users\\alice\\documents", "fuzzy:reprot",
                             "regex:^img_\\d+\\.jpg$", "regex:invoice.*\\d{4}"};
    size_t equal = 0;
    for (auto _ : state) {
        equal = 0;
        for (const char* query : queries) {
            const SearchQuery parsed = parseQuery(utf8ToWide(query));
            const CompiledRegexPtr expression = parsed.hasRegex ? compileRegex(parsed.regexTerm) : nullptr;
            std::vector<std::pair<int32_t, size_t>> scored;
            for (size_t i = 0; i < records.size(); ++i) {
                const int32_t score = scoreRecord(records[i], parsed, expression.get());
                if (score >= 0) scored.emplace_back(score, i);
            }
            const auto key = [&](const std::pair<int32_t, size_t>& s) {
                const FileRecord& r = records[s.second];
                return RankKey{s.first, r.isDirectory, fileNameOf(r.path), r.path};
            };
            std::sort(scored.begin(), scored.end(), [&](const auto& a, const auto& b) {
                const int order = compareRank(key(a), key(b));
                return order != 0 ? order < 0 : a.second < b.second;
            });
            scored.resize(std::min<size_t>(scored.size(), 2000));
            forgetMatches();
            SearchArguments arguments;
            arguments.query = query;
            arguments.limit = 2000;
            SearchTiming timing{};
            std::vector<SearchRow> rows;
            runSearch(arguments, timing, rows);
            bool same = rows.size() == scored.size();
            for (size_t i = 0; same && i < rows.size(); ++i) same = rows[i].path == records[scored[i].second].path;
            if (same) ++equal;
            else state.SkipWithError((std::string("differs from the model: ") + query).c_str());
        }
    }
    state.counters["queries equal"] = static_cast<double>(equal);
}

// The peer for a one-word name term: grep over a text file of the same
// paths, one a line (what users reach for without an index tool).
void grepPaths(benchmark::State& state) {
    static const std::string file = [] {
        const std::string name = (std::filesystem::temp_directory_path() / "kestrion-bench-paths.txt").string();
        std::ofstream out(name);
        for (const FileRecord& record : syntheticRecords(recordCount)) out << wideToUtf8(record.path) << '\n';
        return name;
    }();
    const std::string command = "grep -ci invoice '" + file + "' >/dev/null";
    for (auto _ : state) {
        if (std::system(command.c_str()) != 0) state.SkipWithError("grep failed");
    }
}

// 2,000 files of about 100 KB of ASCII prose (200 MB); one in ten holds the
// needle somewhere inside.
struct ContentTree {
    TempTree tree{u'K'};
    std::vector<FileRecord> records;
    ContentTree() {
        static const char* words[] = {"the", "quarterly", "figures", "show", "steady", "growth", "in", "every",
                                      "region", "while", "costs", "remain", "under", "review", "by", "finance"};
        std::mt19937 random(42);
        for (int f = 0; f < 2000; ++f) {
            std::string text;
            text.reserve(102400);
            size_t needleAt = f % 10 == 3 ? random() % 100000 : SIZE_MAX;
            while (text.size() < 100000) {
                if (text.size() >= needleAt) {
                    text += "Invoice-7731 ";
                    needleAt = SIZE_MAX;
                }
                text += words[random() % 16];
                text += random() % 12 == 0 ? ".\n" : " ";
            }
            const std::string name = "docs/d" + std::to_string(f / 100) + "/file" + std::to_string(f) + ".txt";
            tree.writeFile(name, text);
            FileRecord record;
            record.path = tree.enginePath(name);
            record.extension = u"txt";
            record.category = classifyExtension(false, record.extension);
            record.size = text.size();
            record.fileReference = static_cast<uint64_t>(f) + 1;
            records.push_back(std::move(record));
        }
    }
};

ContentTree& contentTree() {
    static auto* tree = new ContentTree();
    return *tree;
}

// Argument: reader threads (0: the pool's own size); cold hands the files'
// pages back to the system before every search.
void contentSearch(benchmark::State& state, bool cold) {
    ContentTree& content = contentTree();
    install(std::vector<FileRecord>(content.records));
    setDiskCheckThreadsForTesting(static_cast<size_t>(state.range(0)));
    SearchTiming timing{};
    for (auto _ : state) {
        if (cold) {
            state.PauseTiming();
            evictFromPageCache(content.tree.nativePath("docs"));
            state.ResumeTiming();
        }
        char* json =
            zent_search_files_json("content:invoice-7731", nullptr, 0, UINT64_MAX, INT64_MIN, INT64_MAX, 2000, false, 0);
        benchmark::DoNotOptimize(json);
        zent_free_string(json);
        zent_get_last_search_timing(&timing);
    }
    setDiskCheckThreadsForTesting(0);
    state.counters["matched"] = static_cast<double>(timing.matched);
    state.counters["threads"] = static_cast<double>(state.range(0) == 0 ? diskCheckThreads() : state.range(0));
    install({});
}

// The same files and term through ripgrep, file names only. Argument: its
// threads (0: its own choice).
void ripgrepSearch(benchmark::State& state, bool cold) {
    ContentTree& content = contentTree();
    if (std::system("command -v rg >/dev/null 2>&1") != 0) {
        state.SkipWithError("rg is not installed (scripts/bench-peers)");
        return;
    }
    const std::string threads = state.range(0) == 0 ? "" : " -j" + std::to_string(state.range(0));
    const std::string command =
        "rg" + threads + " -l -i -F invoice-7731 '" + content.tree.nativePath("docs").string() + "' | wc -l >/dev/null";
    for (auto _ : state) {
        if (cold) {
            state.PauseTiming();
            evictFromPageCache(content.tree.nativePath("docs"));
            state.ResumeTiming();
        }
        if (std::system(command.c_str()) != 0) state.SkipWithError("rg failed");
    }
}

uint64_t& bytesRead() {
    static uint64_t bytes = 0;
    return bytes;
}

// Bytes read over the file's size for a file without the term (Auto mode).
void noMatchRead(benchmark::State& state) {
    ContentTree& content = contentTree();
    const FileRecord& file = content.records.front();
    setReaderReadHookForTesting([](size_t bytes) { bytesRead() += bytes; });
    for (auto _ : state) {
        bytesRead() = 0;
        benchmark::DoNotOptimize(contentMatches(file.path, u"no such term", ContentEncoding::Auto, WorkTicket{}));
    }
    setReaderReadHookForTesting(nullptr);
    state.counters["read/size"] = static_cast<double>(bytesRead()) / static_cast<double>(file.size);
}

}  // namespace

BENCHMARK(buildPaths)->Unit(benchmark::kMillisecond);
BENCHMARK(grepPaths)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(renameFolder)->Unit(benchmark::kMillisecond);
BENCHMARK(installIndex)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK_CAPTURE(searchQuery, name_term, "invoice")->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(searchQuery, two_words, "report summary")->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(searchQuery, wildcard, "*.pdf")->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(searchQuery, ext_only, "ext:pdf")->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(searchQuery, path_term, "users\\alice\\documents")->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(searchQuery, fuzzy, "fuzzy:reprot")->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(searchQuery, regex, "regex:^img_\\d+\\.jpg$")->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(searchQuery, regex_unanchored, "regex:invoice.*\\d{4}")->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(searchLongQuery, repeated_word, "repeated_word")->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(searchLongQuery, distinct_words, "distinct_words")->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(searchLongQuery, fuzzy, "fuzzy")->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(searchLongQuery, stars, "stars")->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(searchLongQuery, star_runs, "star_runs")->Unit(benchmark::kMillisecond)->UseRealTime();
// The record terms, each beside the one-word ranked search (name_term) of
// the same run. The synthetic times run from 2017 to 2023: now is fixed in
// November 2023, so that thisweek holds some of them.
void recordTerms(benchmark::State& state, const char* query) {
    fixQueryClock(1700000000);
    searchQuery(state, query);
    fixQueryClock(std::nullopt);
}
BENCHMARK_CAPTURE(searchQuery, one_word_report, "report")->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(recordTerms, sort_size, "sort:size")->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(recordTerms, sort_modified, "sort:modified")->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(recordTerms, size_over_10mb, "size:>10mb")->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(recordTerms, size_over_2mb, "size:>2mb")->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(recordTerms, dm_thisweek, "dm:thisweek")->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(recordTerms, not_tmp_report, "!tmp report")->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(recordTerms, report_or_invoice, "report|invoice")->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(scopedSearch, everything, "*")->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(scopedSearch, name_term, "invoice")->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(searchQuery, folder_path_term, "path:\"C:\\Users\\alice\\Documents\"")->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(differential)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(typing)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(contentSearch, warm, false)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(ripgrepSearch, warm, false)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(contentSearch, cold, true)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK_CAPTURE(ripgrepSearch, cold, true)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(noMatchRead)->Unit(benchmark::kMicrosecond);

BENCHMARK_MAIN();
