// The raw MFT reader: FILE records decoded per second in memory, and a whole
// image read from disk beside `cat image > /dev/null` in the same run.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>

#include "base/utf_text.h"
#include "engine/indexing/raw_mft.h"
#include "tests/support/ntfs_image.h"

namespace {

constexpr uint64_t templateRecords = 4096;

// 4096 in-use file records (names, times, sizes either side of resident),
// numbered from 16, as one block of the table.
const std::vector<unsigned char>& templateBlock() {
    static const std::vector<unsigned char> block = [] {
        NtfsImageBuilder builder;
        const uint64_t folder = builder.addFolder(builder.root(), u"folder");
        // Starts at 1 because the folder takes the first of the 4096 places, leaving 4095 for
        // files.
        for (uint64_t i = 1; i < templateRecords; ++i) {
            // Sizes climb in steps of 997 and wrap below 1,000,000: file 1 has 997 bytes, file
            // 1003 has 999,991 and file 1004 has 988.
            builder.addFile(folder, u"IMG_" + utf8ToWide(std::to_string(i)) + u".jpg", i * 997 % 1000000);
        }
        const std::vector<unsigned char> table = builder.table();
        // Cuts off the 16 records in front, so the block begins with the folder.
        return std::vector<unsigned char>(table.begin() + 16 * builder.recordSize(), table.end());
    }();
    return block;
}

void decodeRecords(benchmark::State& state) {
    const uint64_t total = static_cast<uint64_t>(state.range(0));
    const std::vector<unsigned char>& pristine = templateBlock();
    // Working copy, allocated once; refilling it from the template is part of the measured time.
    std::vector<unsigned char> block(pristine.size());
    for (auto _ : state) {
        MftListing listing;
        MftDecodeState decode;
        // The decoder writes through this pointer, so listing is declared first and outlives
        // decode.
        decode.listing = &listing;
        for (uint64_t first = 16; first < 16 + total; first += templateRecords) {
            std::memcpy(block.data(), pristine.data(), block.size());  // decoding rewrites the fixups
            // The same bytes stand for successive parts of the table, as the number of the first
            // record moves on: 16, 4112, 8208 and so on.
            decodeMftBlock(decode, block.data(), block.size(), first);
        }
        // Called once, after the last block and before the entries are read.
        finishMftListing(decode);
        benchmark::DoNotOptimize(listing.entries.data());
    }
    state.counters["records/s"] =
        benchmark::Counter(static_cast<double>(total) * static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}

std::filesystem::path imagePath() { return std::filesystem::temp_directory_path() / "kestrion-bench-mft.img"; }

// An image whose table holds `records` records, the template repeated.
void writeImage(uint64_t records) {
    // Remembers the size written by this process, so readImage and catImage share one image. It
    // starts at 0, so an image left by an earlier run is written anew.
    static uint64_t written = 0;
    if (written == records) return;
    NtfsImageBuilder builder;
    builder.reserveTable(16 + records);
    std::vector<unsigned char> image = builder.image();
    const std::vector<unsigned char>& block = templateBlock();
    // Where the copies begin: the template's first record is number 16, so it goes 16 records past
    // the table's start. This must agree with the layout the builder gives the image.
    const uint64_t table = 4 * 4096 + 16 * builder.recordSize();
    // Only whole blocks are copied: 262,144 records take exactly 64 of them. With a count that is
    // no multiple of 4096, the rest stays as the builder left it.
    for (uint64_t at = 0; at + block.size() <= records * builder.recordSize(); at += block.size()) {
        std::memcpy(image.data() + table + at, block.data(), block.size());
    }
    // The temporary stream closes at the end of this statement, so the data is flushed before
    // anyone opens the image.
    std::ofstream(imagePath(), std::ios::binary | std::ios::trunc)
        .write(reinterpret_cast<const char*>(image.data()), static_cast<std::streamsize>(image.size()));
    written = records;
}

void readImage(benchmark::State& state) {
    writeImage(static_cast<uint64_t>(state.range(0)));
    const int descriptor = ::open(imagePath().c_str(), O_RDONLY);
    // A short read counts as a failure, just like an error. pread takes its offset with each call,
    // so no file position carries over between reads.
    const VolumeBytesReader read = [descriptor](uint64_t offset, void* out, uint32_t size) {
        return ::pread(descriptor, out, size, static_cast<off_t>(offset)) == static_cast<ssize_t>(size);
    };
    for (auto _ : state) {
        MftListing listing;
        std::string error;
        if (!readRawMft(read, listing, error)) state.SkipWithError(error.c_str());
        benchmark::DoNotOptimize(listing.entries.data());
    }
    ::close(descriptor);
    state.counters["bytes/s"] = benchmark::Counter(
        static_cast<double>(std::filesystem::file_size(imagePath())) * static_cast<double>(state.iterations()),
        benchmark::Counter::kIsRate);
}

void catImage(benchmark::State& state) {
    writeImage(static_cast<uint64_t>(state.range(0)));
    // The quotes keep a temp path with spaces in one piece for the shell.
    const std::string command = "cat '" + imagePath().string() + "' > /dev/null";
    for (auto _ : state) {
        if (std::system(command.c_str()) != 0) state.SkipWithError("cat failed");
    }
    state.counters["bytes/s"] = benchmark::Counter(
        static_cast<double>(std::filesystem::file_size(imagePath())) * static_cast<double>(state.iterations()),
        benchmark::Counter::kIsRate);
}

}  // namespace

BENCHMARK(decodeRecords)->Arg(1000000)->Unit(benchmark::kMillisecond);
// 256 Ki records of 1 KiB: a 256 MiB table (the 1 GiB goal scaled down for the shared machine).
BENCHMARK(readImage)->Arg(262144)->Unit(benchmark::kMillisecond);
// Same count as readImage, so writeImage finds the image already written when both run.
BENCHMARK(catImage)->Arg(262144)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
