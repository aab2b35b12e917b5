#include "engine/cache/index_cache.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <new>
#include <thread>

#include "base/drive_letter.h"
#include "engine/cache/cache_location.h"
#include "engine/cache/cache_stream.h"
#include "platform/case_compare.h"

namespace {

constexpr uint32_t cacheMagic = 0x4E54534B;  // "KSTN"
constexpr uint32_t cacheVersion = 4;
constexpr uint32_t flagIncludeDirectories = 1;
constexpr uint32_t flagAllDrives = 2;
constexpr uint32_t flagLiveCapable = 4;
constexpr uint64_t maxTextUnits = 4194304;
constexpr uint64_t maxEntries = 20000000;
// The smallest encodings (two empty texts, one empty text), which cap what a
// stored count may reserve before the entries are there.
constexpr uint64_t smallestRecordBytes = 8 + 8 + 8 + 8 + 1 + 1 + 8 + 8 + 8 + 8;
constexpr uint64_t smallestDirectoryBytes = 8 + 8 + 8 + 1;

void writeRecord(CacheWriter& out, const FileRecord& record) {
    out.u64(record.fileReference);
    out.u64(record.parentReference);
    out.text(record.path);
    out.text(record.extension);
    out.u8(record.isDirectory ? 1 : 0);
    out.u8(record.category);
    out.u64(record.size);
    out.i64(record.createdUnix);
    out.i64(record.modifiedUnix);
    out.i64(record.changedUnix);
}

bool readRecord(CacheReader& in, FileRecord& record) {
    uint8_t isDirectory = 0;
    const bool ok = in.u64(record.fileReference) && in.u64(record.parentReference) &&
                    in.text(record.path, maxTextUnits) && in.text(record.extension, maxTextUnits) &&
                    in.u8(isDirectory) && in.u8(record.category) && in.u64(record.size) &&
                    in.i64(record.createdUnix) && in.i64(record.modifiedUnix) && in.i64(record.changedUnix);
    record.isDirectory = isDirectory != 0;
    return ok;
}

std::optional<FileIndex> readCache(const std::filesystem::path& path, char16_t driveLetter, bool includeDirectories,
                                   bool allDrives) {
    std::error_code error;
    const uint64_t fileSize = std::filesystem::file_size(path, error);
    if (error) return std::nullopt;
    CacheReader in(path);
    if (!in.ok()) return std::nullopt;

    FileIndex index;
    uint32_t magic = 0, version = 0, flags = 0;
    if (!(in.u32(magic) && in.u32(version) && in.u32(flags) && in.text(index.driveLetter, maxTextUnits) &&
          in.u64(index.rootReference) && in.text(index.rootPath, maxTextUnits) && in.u64(index.journalId) &&
          in.i64(index.nextUsn))) {
        return std::nullopt;
    }
    if (magic != cacheMagic || version != cacheVersion) return std::nullopt;
    if (((flags & flagIncludeDirectories) != 0) != includeDirectories) return std::nullopt;
    if (((flags & flagAllDrives) != 0) != allDrives) return std::nullopt;
    const char16_t requested[] = {normalizeDriveLetter(driveLetter), 0};
    if (!equalsIgnoreCase(index.driveLetter, requested)) return std::nullopt;
    index.includeDirectories = includeDirectories;
    index.allDrives = allDrives;
    index.liveCapable = (flags & flagLiveCapable) != 0;

    uint64_t recordCount = 0;
    if (!in.u64(recordCount) || recordCount > maxEntries) return std::nullopt;
    // Reserve for the stored count, but never for more entries than the file can hold.
    index.records.reserve(static_cast<size_t>(std::min(recordCount, fileSize / smallestRecordBytes)));
    for (uint64_t i = 0; i < recordCount; ++i) {
        if (!readRecord(in, index.records.emplace_back())) return std::nullopt;
    }

    uint64_t directoryCount = 0;
    if (!in.u64(directoryCount) || directoryCount > maxEntries) return std::nullopt;
    index.directories.reserve(static_cast<size_t>(std::min(directoryCount, fileSize / smallestDirectoryBytes)));
    std::u16string name;
    for (uint64_t i = 0; i < directoryCount; ++i) {
        uint64_t fileReference = 0;
        DirectoryEntry entry;
        uint8_t isDirectory = 0;
        if (!(in.u64(fileReference) && in.u64(entry.parentReference) && in.text(entry.name, maxTextUnits) &&
              in.u8(isDirectory))) {
            return std::nullopt;
        }
        entry.isDirectory = isDirectory != 0;
        index.directories.try_emplace(fileReference, std::move(entry));  // the first entry wins
    }
    return index;
}

// A name beside path that no other save (of this or another process) uses at
// the same time.
std::filesystem::path temporarySibling(const std::filesystem::path& path) {
    static std::atomic<uint64_t> saves{0};
    const uint64_t stamp = static_cast<uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count()) ^
                           (std::hash<std::thread::id>{}(std::this_thread::get_id()) << 20) ^ (saves++ << 48);
    char suffix[32];
    std::snprintf(suffix, sizeof suffix, ".%016llx.tmp", static_cast<unsigned long long>(stamp));
    std::filesystem::path temporary = path;
    temporary += suffix;
    return temporary;
}

bool writeCache(const std::filesystem::path& path, const FileIndex& snapshot, char16_t letter) {
    CacheWriter out(path);
    uint32_t flags = 0;
    if (snapshot.includeDirectories) flags |= flagIncludeDirectories;
    if (snapshot.allDrives) flags |= flagAllDrives;
    if (snapshot.liveCapable) flags |= flagLiveCapable;
    out.u32(cacheMagic);
    out.u32(cacheVersion);
    out.u32(flags);
    out.text(std::u16string_view(&letter, 1));
    out.u64(snapshot.rootReference);
    out.text(snapshot.rootPath);
    out.u64(snapshot.journalId);
    out.i64(snapshot.nextUsn);
    out.u64(snapshot.records.size());
    for (const FileRecord& record : snapshot.records) {
        if (!out.ok()) break;
        writeRecord(out, record);
    }
    out.u64(snapshot.directories.size());
    for (const auto& [fileReference, entry] : snapshot.directories) {
        if (!out.ok()) break;
        out.u64(fileReference);
        out.u64(entry.parentReference);
        out.text(entry.name);
        out.u8(entry.isDirectory ? 1 : 0);
    }
    return out.finish();
}

}  // namespace

bool saveIndexCache(const FileIndex& snapshot) {
    try {
        const char16_t letter = normalizeDriveLetter(snapshot.driveLetter.empty() ? u'C' : snapshot.driveLetter[0]);
        const std::filesystem::path path = cacheFilePath(letter, snapshot.includeDirectories, snapshot.allDrives);
        std::error_code error;
        std::filesystem::create_directories(path.parent_path(), error);
        if (error) return false;

        // Written beside the file and renamed over it: a loader (or a save
        // that fails half-way) never sees a cut file, and the last good one
        // stays until a whole new one replaces it.
        const std::filesystem::path temporary = temporarySibling(path);
        bool saved = false;
        try {
            saved = writeCache(temporary, snapshot, letter);
        } catch (const std::exception&) {
            // out of memory for the buffer: the half-made file goes below
        }
        if (saved) {
            std::filesystem::rename(temporary, path, error);
            saved = !error;
        }
        if (!saved) std::filesystem::remove(temporary, error);
        return saved;
    } catch (const std::exception&) {
        return false;  // path conversion or allocation; the cache is only an optimisation
    }
}

std::optional<FileIndex> loadIndexCache(char16_t driveLetter, bool includeDirectories, bool allDrives) {
    try {
        return readCache(cacheFilePath(driveLetter, includeDirectories, allDrives), driveLetter, includeDirectories,
                         allDrives);
    } catch (const std::exception&) {
        return std::nullopt;  // out of memory while loading
    }
}
