#include "engine/cache/index_cache.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <new>
#include <thread>
#include <vector>

#include "base/ascii.h"
#include "base/drive_letter.h"
#include "engine/cache/cache_location.h"
#include "engine/cache/cache_stream.h"
#include "engine/index/entry_paths.h"
#include "engine/index/indexed_drive.h"
#include "engine/index/store_builder.h"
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
// A record's fields around its two texts.
constexpr size_t referenceBytes = 8 + 8;
constexpr size_t tailBytes = 1 + 1 + 8 + 8 + 8 + 8;

// The letter a file of this header is named and stamped with.
char16_t fileLetter(const FileIndex& header) {
    return normalizeDriveLetter(header.driveLetter.empty() ? u'C' : header.driveLetter[0]);
}

void writeHeader(CacheWriter& out, const FileIndex& header, uint64_t recordCount) {
    uint32_t flags = 0;
    if (header.includeDirectories) flags |= flagIncludeDirectories;
    if (header.allDrives) flags |= flagAllDrives;
    if (header.liveCapable) flags |= flagLiveCapable;
    const char16_t letter = fileLetter(header);
    out.u32(cacheMagic);
    out.u32(cacheVersion);
    out.u32(flags);
    out.text(std::u16string_view(&letter, 1));
    out.u64(header.rootReference);
    out.text(header.rootPath);
    out.u64(header.journalId);
    out.i64(header.nextUsn);
    out.u64(recordCount);
}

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

void writeDirectory(CacheWriter& out, uint64_t fileReference, uint64_t parentReference, const DirectoryEntry& entry) {
    out.u64(fileReference);
    out.u64(parentReference);
    out.text(entry.name);
    out.u8(entry.isDirectory ? 1 : 0);
}

bool writeRecords(const std::filesystem::path& path, const FileIndex& snapshot) {
    CacheWriter out(path);
    writeHeader(out, snapshot, snapshot.records.size());
    for (const FileRecord& record : snapshot.records) {
        if (!out.ok()) break;
        writeRecord(out, record);
    }
    out.u64(snapshot.directories.size());
    for (const auto& [fileReference, entry] : snapshot.directories) {
        if (!out.ok()) break;
        writeDirectory(out, fileReference, entry.parentReference, entry);
    }
    return out.finish();
}

bool writeStore(const std::filesystem::path& path, const InstalledIndex& store, const FileIndex& header,
                const CacheSelection& selection) {
    const char16_t drive = selection.drive;
    std::vector<char16_t> leads;
    if (drive != 0) leads = folderLeadingUnits(store.folders);
    const auto selected = [&](size_t i) {
        return selection.entries && (drive == 0 || asciiUpper(leadingUnitAt(store, leads, i)) == drive);
    };
    uint64_t recordCount = 0;
    if (drive == 0 && selection.entries) recordCount = entryCount(store);
    else {
        for (size_t i = 0; i < entryCount(store); ++i) recordCount += selected(i) ? 1 : 0;
    }

    CacheWriter out(path);
    writeHeader(out, header, recordCount);
    // One record reused for every entry: its texts keep their storage.
    EntryPaths paths(store);
    FileRecord record;
    for (size_t i = 0; i < entryCount(store) && recordCount > 0; ++i) {
        if (!out.ok()) break;
        if (!selected(i)) continue;
        fieldsAt(store, i, record);
        paths.pathOf(i, record.path);
        if (drive != 0) {
            record.fileReference = untagReference(record.fileReference);
            record.parentReference = untagReference(record.parentReference);
        }
        writeRecord(out, record);
    }

    const auto folderSelected = [&](uint64_t reference) { return drive == 0 || taggedLetter(reference) == drive; };
    uint64_t folderCount = 0;
    if (selection.folders) {
        for (const auto& folder : store.directories) folderCount += folderSelected(folder.first) ? 1 : 0;
    }
    out.u64(folderCount);
    for (const auto& [fileReference, entry] : store.directories) {
        if (folderCount == 0 || !out.ok()) break;
        if (!folderSelected(fileReference)) continue;
        if (drive == 0) writeDirectory(out, fileReference, entry.parentReference, entry);
        else writeDirectory(out, untagReference(fileReference), untagReference(entry.parentReference), entry);
    }
    return out.finish();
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

// Writes the file of header's request through write(temporary path).
template <typename Write>
bool saveFile(const FileIndex& header, Write write) {
    try {
        const std::filesystem::path path =
            cacheFilePath(fileLetter(header), header.includeDirectories, header.allDrives);
        std::error_code error;
        std::filesystem::create_directories(path.parent_path(), error);
        if (error) return false;

        // Written beside the file and renamed over it: a loader (or a save
        // that fails half-way) never sees a cut file, and the last good one
        // stays until a whole new one replaces it.
        const std::filesystem::path temporary = temporarySibling(path);
        bool saved = false;
        try {
            saved = write(temporary);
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

bool readHeader(CacheReader& in, char16_t driveLetter, bool includeDirectories, bool allDrives,
                FileIndex& header) {
    uint32_t magic = 0, version = 0, flags = 0;
    if (!(in.u32(magic) && in.u32(version) && in.u32(flags) && in.text(header.driveLetter, maxTextUnits) &&
          in.u64(header.rootReference) && in.text(header.rootPath, maxTextUnits) && in.u64(header.journalId) &&
          in.i64(header.nextUsn))) {
        return false;
    }
    if (magic != cacheMagic || version != cacheVersion) return false;
    if (((flags & flagIncludeDirectories) != 0) != includeDirectories) return false;
    if (((flags & flagAllDrives) != 0) != allDrives) return false;
    const char16_t requested[] = {normalizeDriveLetter(driveLetter), 0};
    if (!equalsIgnoreCase(header.driveLetter, requested)) return false;
    header.includeDirectories = includeDirectories;
    header.allDrives = allDrives;
    header.liveCapable = (flags & flagLiveCapable) != 0;
    return true;
}

uint64_t tagged(char16_t tag, uint64_t reference) { return tag == 0 ? reference : tagReference(tag, reference); }

// The records straight into the store's columns, a block of the file at a
// time: no record of their own, and no allocation beyond the columns' own.
bool readRecords(CacheReader& in, uint64_t fileSize, char16_t tag, InstalledIndex& into) {
    uint64_t recordCount = 0;
    if (!in.u64(recordCount) || recordCount > maxEntries) return false;
    // Reserve for the stored count, but never for more entries than the file
    // can hold; names take about a sixth of a file.
    StoreBuilder builder(into);
    builder.reserve(static_cast<size_t>(std::min(recordCount, fileSize / smallestRecordBytes)),
                    static_cast<size_t>(fileSize / 12));
    // Records are parsed a few ahead of the one added, so the folder table's
    // memory is asked for before it is needed; each slot's texts keep their
    // storage from record to record.
    constexpr size_t ahead = 16;
    constexpr size_t halfway = ahead / 2;
    std::array<FileRecord, ahead> pending;
    std::array<uint64_t, ahead> keys{};
    const unsigned char* units = nullptr;
    size_t count = 0;
    for (uint64_t i = 0; i < recordCount + ahead; ++i) {
        // The record added now frees the slot the record read now goes to.
        if (i >= ahead) builder.add(pending[i % ahead], keys[i % ahead]);
        if (i >= halfway && i - halfway < recordCount) builder.prefetchFolderText(keys[(i - halfway) % ahead]);
        if (i < recordCount) {
            // Each span is used before the next read, which may move the block.
            FileRecord& record = pending[i % ahead];
            const unsigned char* at = in.take(referenceBytes);
            if (at == nullptr) return false;
            record.fileReference = tagged(tag, fromLittleEndian<uint64_t>(at));
            record.parentReference = tagged(tag, fromLittleEndian<uint64_t>(at + 8));
            if (!in.textBytes(units, count, maxTextUnits)) return false;
            unitsFromLittleEndian(units, count, record.path);
            if (!in.textBytes(units, count, maxTextUnits)) return false;
            unitsFromLittleEndian(units, count, record.extension);
            at = in.take(tailBytes);
            if (at == nullptr) return false;
            record.isDirectory = at[0] != 0;
            record.category = at[1];
            record.size = fromLittleEndian<uint64_t>(at + 2);
            record.createdUnix = static_cast<int64_t>(fromLittleEndian<uint64_t>(at + 10));
            record.modifiedUnix = static_cast<int64_t>(fromLittleEndian<uint64_t>(at + 18));
            record.changedUnix = static_cast<int64_t>(fromLittleEndian<uint64_t>(at + 26));
            keys[i % ahead] = builder.folderKey(record);
        }
    }
    return true;
}

bool readDirectories(CacheReader& in, uint64_t fileSize, char16_t tag, InstalledIndex& into) {
    uint64_t directoryCount = 0;
    if (!in.u64(directoryCount) || directoryCount > maxEntries) return false;
    into.directories.reserve(
        into.directories.size() + static_cast<size_t>(std::min(directoryCount, fileSize / smallestDirectoryBytes)));
    std::u16string name;
    for (uint64_t i = 0; i < directoryCount; ++i) {
        uint64_t fileReference = 0;
        uint64_t parentReference = 0;
        uint8_t isDirectory = 0;
        if (!(in.u64(fileReference) && in.u64(parentReference) && in.text(name, maxTextUnits) &&
              in.u8(isDirectory))) {
            return false;
        }
        // The first entry wins.
        into.directories.try_emplace(tagged(tag, fileReference),
                                     DirectoryEntry{tagged(tag, parentReference), name, isDirectory != 0});
    }
    return true;
}

}  // namespace

bool saveIndexCache(const FileIndex& snapshot) {
    return saveFile(snapshot, [&](const std::filesystem::path& path) { return writeRecords(path, snapshot); });
}

bool saveStoreCache(const InstalledIndex& store, const FileIndex& header, const CacheSelection& selection) {
    return saveFile(header,
                    [&](const std::filesystem::path& path) { return writeStore(path, store, header, selection); });
}

bool saveIndexCache(const CachedIndex& snapshot) { return saveStoreCache(snapshot.store, snapshot.header, {}); }

bool appendCachedStore(char16_t driveLetter, bool includeDirectories, bool allDrives, char16_t tag,
                       FileIndex& header, InstalledIndex& into) {
    try {
        const std::filesystem::path path = cacheFilePath(driveLetter, includeDirectories, allDrives);
        std::error_code error;
        const uint64_t fileSize = std::filesystem::file_size(path, error);
        if (error) return false;
        CacheReader in(path);
        return in.ok() && readHeader(in, driveLetter, includeDirectories, allDrives, header) &&
               readRecords(in, fileSize, tag, into) && readDirectories(in, fileSize, tag, into);
    } catch (const std::exception&) {
        return false;  // out of memory while loading
    }
}

std::optional<CachedIndex> loadCachedStore(char16_t driveLetter, bool includeDirectories, bool allDrives) {
    try {
        CachedIndex cached;
        if (!appendCachedStore(driveLetter, includeDirectories, allDrives, 0, cached.header, cached.store)) {
            return std::nullopt;
        }
        cached.store.rootReference = cached.header.rootReference;
        cached.store.rootPath = cached.header.rootPath;
        finishStore(cached.store);
        return cached;
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

std::optional<FileIndex> loadIndexCache(char16_t driveLetter, bool includeDirectories, bool allDrives) {
    try {
        const std::optional<CachedIndex> cached = loadCachedStore(driveLetter, includeDirectories, allDrives);
        if (!cached) return std::nullopt;
        return fileIndexOf(*cached);
    } catch (const std::exception&) {
        return std::nullopt;
    }
}
