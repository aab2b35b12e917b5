#include "engine/cache/index_cache.h"

#include <algorithm>
#include <cctype>
#include <array>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <mutex>
#include <new>
#include <string>
#include <string_view>
#include <system_error>
#include <thread>
#include <unordered_set>
#include <vector>

#include "base/ascii.h"
#include "base/drive_letter.h"
#include "engine/cache/cache_location.h"
#include "engine/cache/cache_stream.h"
#include "engine/index/entry_paths.h"
#include "engine/index/indexed_drive.h"
#include "engine/index/store_builder.h"
#include "platform/case_compare.h"
#include "platform/processes.h"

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

bool writeRecords(const std::filesystem::path& path, const FileIndex& snapshot, int& failureNumber) {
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
    const bool written = out.finish();
    failureNumber = out.failureNumber();
    return written;
}

bool writeStore(const std::filesystem::path& path, const InstalledIndex& store, const FileIndex& header,
                const CacheSelection& selection, int& failureNumber) {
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
    const bool written = out.finish();
    failureNumber = out.failureNumber();
    return written;
}

// The temporary names this process is writing now, which a save of
// another thread must not take for the leftovers of a killed one.
struct SavesInFlight {
    std::mutex lock;
    std::unordered_set<std::string> names;
};

SavesInFlight& savesInFlight() {
    static SavesInFlight* saves = new SavesInFlight();
    return *saves;
}

// "<cache file>.<16 hex digits>-<process id>.tmp" beside path: unique to
// this save, and the writer's id tells a save still running (here or in
// another process) from one a kill cut short.
std::filesystem::path temporarySibling(const std::filesystem::path& path) {
    static std::atomic<uint64_t> saves{0};
    const uint64_t stamp = static_cast<uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count()) ^
                           (std::hash<std::thread::id>{}(std::this_thread::get_id()) << 20) ^ (saves++ << 48);
    char suffix[48];
    std::snprintf(suffix, sizeof suffix, ".%016llx-%lu.tmp", static_cast<unsigned long long>(stamp),
                  static_cast<unsigned long>(currentProcessId()));
    std::filesystem::path temporary = path;
    temporary += suffix;
    return temporary;
}

bool allHex(std::string_view text) {
    return std::all_of(text.begin(), text.end(), [](char c) { return std::isxdigit(static_cast<unsigned char>(c)); });
}

// Older builds named their temporaries without the writer's id; one not
// written for this long belongs to no running save.
constexpr auto unownedTemporaryAge = std::chrono::minutes(10);

// Whether name is a temporary of a cache save ("index-*.bin.<16 hex>.tmp",
// with "-<process id>" before ".tmp" since the id is part of it) that no
// running save writes any more.
bool staleTemporary(const std::filesystem::directory_entry& entry, std::string_view name) {
    const size_t bin = name.rfind(".bin.");
    if (!name.starts_with("index-") || !name.ends_with(".tmp") || bin == std::string_view::npos) return false;
    const std::string_view stamp = name.substr(bin + 5, name.size() - bin - 9);
    if (stamp.size() < 16 || !allHex(stamp.substr(0, 16))) return false;
    if (stamp.size() == 16) {
        std::error_code error;
        const auto written = entry.last_write_time(error);
        return !error && std::filesystem::file_time_type::clock::now() - written > unownedTemporaryAge;
    }
    const std::string_view id = stamp.substr(17);
    if (stamp[16] != '-' || id.empty() || id.size() > 10 ||
        !std::all_of(id.begin(), id.end(), [](char c) { return c >= '0' && c <= '9'; })) {
        return false;
    }
    const auto process = static_cast<uint32_t>(std::stoull(std::string(id)));
    if (process != currentProcessId()) return !processRunning(process);
    SavesInFlight& saves = savesInFlight();
    std::lock_guard<std::mutex> guard(saves.lock);
    return saves.names.count(std::string(name)) == 0;
}

// A save killed half-way leaves its temporary behind; left there, a few
// of them fill a cache disk that has room for two copies, and every later
// save fails. They go at the next save.
void removeStaleTemporaries(const std::filesystem::path& folder) {
    std::error_code error;
    for (std::filesystem::directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
        try {
            const std::u8string name = it->path().filename().u8string();
            const std::string_view text(reinterpret_cast<const char*>(name.data()), name.size());
            std::error_code removal;
            if (staleTemporary(*it, text)) std::filesystem::remove(it->path(), removal);
        } catch (const std::exception&) {
            // a name with no UTF-8 form is none of ours
        }
    }
}

std::string saveFailure(const std::filesystem::path& path, const std::string& reason) {
    const std::u8string shown = path.u8string();
    return "The index could not be saved to " + std::string(shown.begin(), shown.end()) + ": " + reason + ".";
}

std::string errnoText(int number) {
    return number == 0 ? std::string("a write failed") : std::error_code(number, std::generic_category()).message();
}

// Writes the file of header's request through write(temporary path,
// failure number). On failure, failure (when given) says why.
template <typename Write>
bool saveFile(const FileIndex& header, Write write, std::string* failure) {
    std::filesystem::path path;
    std::string reason;
    try {
        path = cacheFilePath(fileLetter(header), header.includeDirectories, header.allDrives);
        std::error_code error;
        std::filesystem::create_directories(path.parent_path(), error);
        if (error) {
            reason = error.message();
        } else {
            removeStaleTemporaries(path.parent_path());
            // Written beside the file and renamed over it: a loader (or a save
            // that fails half-way) never sees a cut file, and the last good one
            // stays until a whole new one replaces it.
            const std::filesystem::path temporary = temporarySibling(path);
            const std::u8string temporaryName = temporary.filename().u8string();
            const std::string flight(temporaryName.begin(), temporaryName.end());
            {
                SavesInFlight& saves = savesInFlight();
                std::lock_guard<std::mutex> guard(saves.lock);
                saves.names.insert(flight);
            }
            bool saved = false;
            int failureNumber = 0;
            try {
                saved = write(temporary, failureNumber);
                if (!saved) reason = errnoText(failureNumber);
            } catch (const std::exception&) {
                reason = "out of memory";  // for the buffer: the half-made file goes below
            }
            if (saved) {
                std::filesystem::rename(temporary, path, error);
                saved = !error;
                if (error) reason = error.message();
            }
            if (!saved) std::filesystem::remove(temporary, error);
            {
                SavesInFlight& saves = savesInFlight();
                std::lock_guard<std::mutex> guard(saves.lock);
                saves.names.erase(flight);
            }
            if (saved) return true;
        }
    } catch (const std::exception&) {
        reason = "out of memory";  // path conversion or allocation; the cache is only an optimisation
    }
    if (failure != nullptr) *failure = saveFailure(path, reason);
    return false;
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

bool saveIndexCache(const FileIndex& snapshot, std::string* failure) {
    return saveFile(
        snapshot,
        [&](const std::filesystem::path& path, int& failureNumber) { return writeRecords(path, snapshot, failureNumber); },
        failure);
}

bool saveStoreCache(const InstalledIndex& store, const FileIndex& header, const CacheSelection& selection,
                    std::string* failure) {
    return saveFile(
        header,
        [&](const std::filesystem::path& path, int& failureNumber) {
            return writeStore(path, store, header, selection, failureNumber);
        },
        failure);
}

bool saveIndexCache(const CachedIndex& snapshot, std::string* failure) {
    return saveStoreCache(snapshot.store, snapshot.header, {}, failure);
}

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
