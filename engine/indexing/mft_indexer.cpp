#include "engine/indexing/mft_indexer.h"

#include <cstring>
#include <limits>
#include <vector>
#include <utility>

#include "base/file_categories.h"
#include "base/path_text.h"
#include "base/win32_errors.h"
#include "engine/core/errors.h"
#include "engine/index/resolve_path.h"
#include "engine/indexing/raw_mft.h"
#include "engine/indexing/usn_journal.h"
#include "engine/indexing/usn_record.h"

namespace {

constexpr uint64_t progressStep = 16384;

bool journalMissing(uint32_t code) {
    return code == win32_error::journalDeleteInProgress || code == win32_error::journalNotActive || code == win32_error::fileNotFound;
}

struct Journal {
    bool valid = false;
    uint64_t id = 0;
    int64_t nextUsn = 0;
};

// Queries the journal, creating it once when it is missing or inactive.
// False (with error set) only for a failure that ends the run.
bool captureJournal(Volume& volume, Journal& journal, std::string& error) {
    uint32_t code = queryUsnJournal(volume, journal.id, journal.nextUsn);
    if (code == 0) {
        journal.valid = true;
        return true;
    }
    if (!journalMissing(code)) {
        error = platformFailureMessage("Failed to query USN journal.", code);
        return false;
    }
    createUsnJournal(volume);  // its outcome shows in the second query
    journal.valid = queryUsnJournal(volume, journal.id, journal.nextUsn) == 0;
    return true;
}

// Every enumerated entry, flat: names share one buffer, so a million
// entries cost no allocation each. Only folders go into the directory map.
struct EnumeratedEntry {
    uint64_t reference;
    uint64_t parentReference;
    int64_t usn;  // of the entry's last change
    uint32_t nameStart;
    uint16_t nameUnits;  // 0: superseded by a later record of the same reference
    bool isDirectory;
    // Known only when the MFT was read raw.
    uint64_t size = 0;
    int64_t createdUnix = 0;
    int64_t modifiedUnix = 0;
};

struct Enumeration {
    std::vector<EnumeratedEntry> entries;
    std::u16string names;
    uint64_t lastIndex = 0;
    bool ascending = true;  // MFT order; a repeated reference is then impossible
};

// Reads every entry of the volume. False on failure (error set) or
// cancellation (cancelled set).
bool enumerateEntries(Volume& volume, const WorkTicket& ticket, Enumeration& found, bool& cancelled, std::string& error) {
    AlignedBuffer buffer = makeAlignedBuffer(mftEnumBufferSize);
    uint64_t startReference = 0;
    uint64_t fileCount = 0;
    for (;;) {
        if (ticket.superseded()) {
            cancelled = true;
            return false;
        }
        uint32_t returned = 0;
        const uint32_t code = enumerateUsnData(volume, startReference, 0, std::numeric_limits<int64_t>::max(), buffer.get(),
                                               returned);
        if (code == win32_error::handleEof) return true;
        if (code != 0) {
            error = platformFailureMessage("MFT enumeration failed during DeviceIoControl call.", code);
            return false;
        }
        if (returned <= 8) return true;
        startReference = usnContinuation(buffer.get());
        forEachUsnRecord(buffer.get(), returned, [&](const UsnRecordFields& record) {
            if (record.nameUnits == 0) return;
            const uint64_t mftIndex = record.fileReference & 0x0000FFFFFFFFFFFFULL;
            if (!found.entries.empty() && mftIndex <= found.lastIndex) found.ascending = false;
            found.lastIndex = mftIndex;
            const size_t nameStart = found.names.size();
            found.names.resize(nameStart + record.nameUnits);
            std::memcpy(found.names.data() + nameStart, record.name, record.nameUnits * 2);
            found.entries.push_back({record.fileReference, record.parentReference, record.usn,
                                     static_cast<uint32_t>(nameStart),
                                     static_cast<uint16_t>(record.nameUnits), record.isDirectory});
            if (!record.isDirectory && ++fileCount % progressStep == 0) {
                ticket.reportProgress(static_cast<int64_t>(fileCount));
            }
        });
    }
}

// Reads the MFT from the volume's bytes. False when the volume cannot be
// read raw or is no readable NTFS volume (error set), or on cancellation.
bool readEntriesRaw(Volume& volume, const WorkTicket& ticket, Enumeration& found, uint64_t& rootReference,
                    bool& cancelled, std::string& error) {
    MftListing listing;
    const VolumeBytesReader read = [&volume](uint64_t offset, void* output, uint32_t size) {
        uint32_t returned = 0;
        return readVolumeBytes(volume, offset, output, size, returned) == 0 && returned == size;
    };
    if (!readRawMft(read, listing, error, [&ticket] { return ticket.superseded(); })) {
        cancelled = ticket.superseded();
        return false;
    }
    found.entries.clear();
    found.entries.reserve(listing.entries.size());
    uint64_t fileCount = 0;
    for (const MftEntry& entry : listing.entries) {
        found.entries.push_back({entry.reference, entry.parentReference, 0, entry.nameStart, entry.nameUnits,
                                 entry.isDirectory, entry.size, entry.createdUnix, entry.modifiedUnix});
        fileCount += !entry.isDirectory;
    }
    ticket.reportProgress(static_cast<int64_t>(fileCount));
    found.names = std::move(listing.names);
    found.ascending = true;
    rootReference = listing.rootReference;
    return true;
}

// A repeated reference is either another name of the file (a hard link,
// listed with the same change position) or a later state of it (another
// position), which overwrites every earlier record: only the names of its
// last position count.
void dropSupersededEntries(Enumeration& found) {
    if (found.ascending) return;
    ReferenceMap<int64_t> last;
    last.max_load_factor(1.0f);
    last.reserve(found.entries.size());
    for (const EnumeratedEntry& entry : found.entries) last[entry.reference] = entry.usn;
    for (EnumeratedEntry& entry : found.entries) {
        if (last[entry.reference] != entry.usn) entry.nameUnits = 0;
    }
}

// A name an engine path cannot carry (a lone surrogate, a backslash of the
// POSIX namespace) would stand for another file. The entry stays out, and a
// folder's subtree with it, since nothing below it reaches the root.
void dropUncarriedNames(Enumeration& found) {
    for (EnumeratedEntry& entry : found.entries) {
        if (entry.nameUnits == 0) continue;
        if (!isHoldableName(std::u16string_view(found.names.data() + entry.nameStart, entry.nameUnits))) {
            entry.nameUnits = 0;
        }
    }
}

// What was read from the volume: its entries, its root and, for a live
// volume, the journal position they were read against.
struct VolumeEntries {
    Enumeration found;
    uint64_t rootReference = 0;
    Journal journal;
};

// An image has neither journal nor root handle: the MFT is all there is.
bool readImageEntries(Volume& volume, const WorkTicket& ticket, VolumeEntries& read, bool& cancelled,
                      std::string& error) {
    std::string reason;
    if (!readEntriesRaw(volume, ticket, read.found, read.rootReference, cancelled, reason)) {
        if (!cancelled) error = "Failed to read the master file table of the NTFS image. " + reason;
        return false;
    }
    return true;
}

bool readLiveVolumeEntries(char16_t driveLetter, Volume& volume, const WorkTicket& ticket, VolumeEntries& read,
                           bool& cancelled, std::string& error) {
    switch (readRootReference(driveLetter, read.rootReference)) {
        case RootQuery::ok: break;
        case RootQuery::openFailed: error = "Failed to open drive root handle."; return false;
        case RootQuery::infoFailed: error = "Failed to read root file reference number."; return false;
    }
    // Captured before the MFT is read, so live updates replay whatever
    // changes while it is read.
    if (!captureJournal(volume, read.journal, error)) return false;
    // The raw MFT gives sizes and times as well; the enumeration serves
    // when the volume cannot be read that way.
    uint64_t rawRoot = 0;
    std::string rawError;
    if (!readEntriesRaw(volume, ticket, read.found, rawRoot, cancelled, rawError)) {
        if (cancelled) return false;
        read.found = Enumeration();
        read.found.entries.reserve(500000);
        if (!enumerateEntries(volume, ticket, read.found, cancelled, error)) return false;
    }
    return true;
}

// Opens the volume, reads its entries and closes it again.
bool readVolumeEntries(char16_t driveLetter, const WorkTicket& ticket, VolumeEntries& read, bool& cancelled,
                       std::string& error) {
    Volume volume;
    if (const uint32_t code = openVolume(driveLetter, volume); code != 0) {
        error = platformFailureMessage(
            "Unable to open volume. Run as administrator and ensure the target drive is NTFS.", code);
        return false;
    }
    const bool ok = volumeIsImage(volume) ? readImageEntries(volume, ticket, read, cancelled, error)
                                          : readLiveVolumeEntries(driveLetter, volume, ticket, read, cancelled, error);
    if (!ok) return false;
    closeVolume(volume);
    return true;
}

// Paths are built from folder links only: NTFS parents are folders, and a
// chain through a file leads to no real path.
ReferenceMap<DirectoryEntry> folderMap(const Enumeration& found, uint64_t rootReference, size_t folderCount) {
    ReferenceMap<DirectoryEntry> directories;
    directories.max_load_factor(1.0f);
    directories.reserve(folderCount + 1);
    for (const EnumeratedEntry& entry : found.entries) {
        if (!entry.isDirectory || entry.nameUnits == 0) continue;
        directories[entry.reference] =
            DirectoryEntry{entry.parentReference, found.names.substr(entry.nameStart, entry.nameUnits), true};
    }
    directories[rootReference] = DirectoryEntry{rootReference, {}, true};
    return directories;
}

// One record per entry that reaches the root. With a journal, entries
// changed after its position (usn above highUsn) get none: live updates,
// which start reading exactly there, add them. False when superseded.
bool buildRecords(const Enumeration& found, const ReferenceMap<DirectoryEntry>& directories, uint64_t rootReference,
                  const std::u16string& rootPath, size_t folderCount, int64_t highUsn, bool includeDirectories,
                  const WorkTicket& ticket, std::vector<FileRecord>& records) {
    ReferenceMap<std::u16string> memo;
    memo.max_load_factor(1.0f);
    memo.reserve(folderCount / 2 + 1);
    memo.emplace(rootReference, rootPath);
    ReferenceSet visiting;  // resolvePath leaves it empty again
    records.reserve(found.entries.size());
    std::u16string parentPath;
    for (const EnumeratedEntry& entry : found.entries) {
        if (ticket.superseded()) return false;
        if (entry.nameUnits == 0 || entry.reference == rootReference || entry.usn > highUsn) continue;
        if (entry.isDirectory && !includeDirectories) continue;
        // Resolving the parent and appending the name gives the entry's own
        // path (a loop through the entry also loops through its parent)
        // without memoising every file.
        if (!resolvePath(directories, rootReference, rootPath, entry.parentReference, memo, visiting, parentPath) ||
            parentPath.empty()) {
            continue;
        }
        const std::u16string_view name(found.names.data() + entry.nameStart, entry.nameUnits);
        FileRecord& record = records.emplace_back();
        record.fileReference = entry.reference;
        record.parentReference = entry.parentReference;
        record.path.reserve(parentPath.size() + 1 + name.size());
        record.path = parentPath;
        if (record.path.back() != u'\\') record.path.push_back(u'\\');
        record.path += name;
        record.extension = extensionOf(name);
        record.isDirectory = entry.isDirectory;
        record.category = classifyExtension(entry.isDirectory, record.extension);
        record.size = entry.size;
        record.createdUnix = entry.createdUnix;
        record.modifiedUnix = entry.modifiedUnix;
        record.changedUnix = entry.modifiedUnix;
    }
    return true;
}

}  // namespace

bool indexVolumeMft(char16_t driveLetter, FileIndex& index, bool includeDirectories, const WorkTicket& ticket,
                    bool& cancelled, std::string& error) {
    cancelled = false;
    index = FileIndex();
    const std::u16string rootPath{driveLetter, u':', u'\\'};

    VolumeEntries read;
    if (!readVolumeEntries(driveLetter, ticket, read, cancelled, error)) return false;
    // Folders changed after the journal position still place the unchanged
    // entries below them, which no journal record will bring back.
    const int64_t highUsn = read.journal.valid ? read.journal.nextUsn : std::numeric_limits<int64_t>::max();
    if (ticket.superseded()) {
        cancelled = true;
        return false;
    }
    Enumeration& found = read.found;
    dropSupersededEntries(found);
    dropUncarriedNames(found);

    size_t folderCount = 0;
    for (const EnumeratedEntry& entry : found.entries) folderCount += entry.isDirectory && entry.nameUnits != 0;
    ReferenceMap<DirectoryEntry> directories = folderMap(found, read.rootReference, folderCount);
    std::vector<FileRecord> records;
    if (!buildRecords(found, directories, read.rootReference, rootPath, folderCount, highUsn, includeDirectories, ticket,
                      records)) {
        cancelled = true;
        return false;
    }

    index.records = std::move(records);
    index.directories = std::move(directories);
    index.rootReference = read.rootReference;
    index.rootPath = rootPath;
    index.liveCapable = read.journal.valid;
    if (read.journal.valid) {
        index.journalId = read.journal.id;
        index.nextUsn = read.journal.nextUsn;
    }
    return true;
}
