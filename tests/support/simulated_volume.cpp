/*
 * Answers volume queries from a table of entries, a change journal and an optional raw image held
 * in memory, while most changes are also made to real files in a temp tree. The constructor lays
 * out the root and the folders down to the temp folder, then installs callbacks that share one
 * state with the public methods. A change takes the lock, updates table and disk, and appends
 * journal records, which later enumerations and journal reads hand back as bytes. Each entry is
 * known by a reference that joins its slot index to a sequence number, so a reference to a removed
 * entry is not mistaken for the slot's next user.
 */
#include "tests/support/simulated_volume.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <limits>
#include <mutex>
#include <stdexcept>

#include "base/utf_text.h"
#include "platform/native_path.h"
#include "platform/volume.h"

namespace fs = std::filesystem;

namespace {

// A reference has the slot index in its low 48 bits and the sequence in the upper 16: the root,
// slot 5 with sequence 5, is 0x0005000000000005.
constexpr uint64_t indexMask = 0x0000FFFFFFFFFFFFULL;
constexpr uint32_t attributeDirectory = 0x10;
constexpr uint32_t attributeArchive = 0x20;
constexpr uint32_t reasonDataOverwrite = 0x00000001;
constexpr uint32_t reasonFileDelete = 0x00000200;
constexpr uint32_t reasonRenameOld = 0x00001000;
constexpr uint32_t reasonRenameNew = 0x00002000;
constexpr uint32_t reasonHardLinkChange = 0x00010000;
constexpr size_t operationCount = 8;

// Copied bytewise because the fields are written into plain byte buffers, which need not be
// aligned for T.
template <typename T>
void put(unsigned char* at, T value) {
    std::memcpy(at, &value, sizeof value);
}

template <typename T>
T get(const void* at) {
    T value;
    std::memcpy(&value, at, sizeof value);
    return value;
}

// One slot of the table. The sequence outlives the entry, as the next use of the slot counts on
// from it; parent and name are the first name, from which paths are built.
struct Entry {
    bool inUse = false;
    uint16_t sequence = 0;
    uint64_t parent = 0;
    std::u16string name;
    bool isDirectory = false;
    int64_t lastUsn = 0;
    std::vector<unsigned char> raw;  // enumerated as it stands when not empty
    std::vector<std::pair<uint64_t, std::u16string>> links;  // (parent, name): names besides the first
};

// The position is kept beside the bytes so that a read can search by it even when the bytes are no
// valid record.
struct JournalRecord {
    int64_t usn;
    std::vector<unsigned char> bytes;
};

// A failure set for one operation: times is how many calls are still to fail, 0 means none, and a
// negative number means no limit.
struct Failure {
    uint32_t code = 0;
    int times = 0;
};

}  // namespace

namespace {

// A 60-byte header and two bytes per name unit, rounded up to a multiple of 8. A name of 5 units
// takes 70 bytes and so a record of 72.
size_t usnRecordLength(size_t nameUnits) { return (60 + nameUnits * 2 + 7) / 8 * 8; }

// Writes one record of usnRecordLength bytes at out, padding zeroed.
void writeUsnRecord(unsigned char* out, uint64_t fileReference, uint64_t parentReference, int64_t usn,
                    uint32_t reason, uint32_t attributes, std::u16string_view name) {
    const size_t length = usnRecordLength(name.size());
    // Clearing first zeroes the padding and also the header fields not set below, such as the time
    // stamp.
    std::memset(out, 0, length);
    put<uint32_t>(out, static_cast<uint32_t>(length));
    put<uint16_t>(out + 4, 2);
    put<uint64_t>(out + 8, fileReference);
    put<uint64_t>(out + 16, parentReference);
    put<int64_t>(out + 24, usn);
    put<uint32_t>(out + 40, reason);
    put<uint32_t>(out + 52, attributes);
    // The name length is in bytes, not units, and is followed by the offset of the name, just
    // behind the header.
    put<uint16_t>(out + 56, static_cast<uint16_t>(name.size() * 2));
    put<uint16_t>(out + 58, 60);
    if (!name.empty()) std::memcpy(out + 60, name.data(), name.size() * 2);
}

}  // namespace

std::vector<unsigned char> encodeUsnRecord(uint64_t fileReference, uint64_t parentReference, int64_t usn,
                                           uint32_t reason, uint32_t attributes, std::u16string_view name) {
    std::vector<unsigned char> record(usnRecordLength(name.size()));
    writeUsnRecord(record.data(), fileReference, parentReference, usn, reason, attributes, name);
    return record;
}

// What the callbacks and the public methods share. Apart from control, the methods here take no
// lock and expect the caller to hold it; the mutex is not recursive, so calling control with the
// lock held would block.
struct SimulatedVolumeState {
    mutable std::mutex lock;
    char16_t letter = u'S';
    // The position in this vector is the index part of a reference. Growing it may move the
    // entries, so no Entry reference may be kept across an allocate.
    std::vector<Entry> slots;
    // Indices of removed entries; the one freed last is used again first.
    std::vector<uint64_t> freeSlots;
    uint64_t rootReference = 0;
    uint64_t homeReference = 0;
    bool journalActive = true;
    uint64_t journalId = 0x01DA5EED00000001ULL;
    // The oldest position that can still be read, and below it the position the next record will
    // get. Positions advance by the size of each record.
    int64_t firstUsn = 4096;
    int64_t nextUsn = 4096;
    std::vector<JournalRecord> journal;
    std::vector<unsigned char> image;  // raw reads; none: they fail with 50
    std::array<Failure, operationCount> failures{};
    std::array<int, operationCount> calls{};

    // Counts the call; the injected code when this call is to fail, else 0.
    uint32_t injected(SimulatedVolume::Operation operation) {
        const size_t slot = static_cast<size_t>(operation);
        ++calls[slot];
        Failure& failure = failures[slot];
        if (failure.times == 0) return 0;
        // A negative count is left as it is, so that failure lasts until it is replaced or
        // cleared.
        if (failure.times > 0) --failure.times;
        return failure.code;
    }

    // Null for an index outside the table, a slot not in use, or an old sequence: once slot 16 is
    // used again with sequence 2, a reference with sequence 1 no longer finds anything.
    Entry* find(uint64_t reference) {
        const uint64_t index = reference & indexMask;
        if (index >= slots.size()) return nullptr;
        Entry& entry = slots[index];
        if (!entry.inUse || entry.sequence != reference >> 48) return nullptr;
        return &entry;
    }

    // For callers that need the entry to exist: a wrong reference from a test ends in an exception
    // instead of a change to another entry.
    Entry& at(uint64_t reference) {
        Entry* entry = find(reference);
        if (entry == nullptr) throw std::invalid_argument("no such entry on the simulated volume");
        return *entry;
    }

    // Takes a freed slot if there is one, else adds one at the end, and returns the new reference.
    // Touches neither disk nor journal.
    uint64_t allocate(uint64_t parent, std::u16string name, bool isDirectory) {
        uint64_t index;
        if (!freeSlots.empty()) {
            index = freeSlots.back();
            freeSlots.pop_back();
        } else {
            index = slots.size();
            slots.emplace_back();
        }
        Entry& entry = slots[index];
        entry.inUse = true;
        // A fresh slot starts at 0 and gets 1; its second user gets 2, which makes references to
        // the first one stale.
        entry.sequence = static_cast<uint16_t>(entry.sequence + 1 == 0 ? 1 : entry.sequence + 1);
        entry.parent = parent;
        entry.name = std::move(name);
        entry.isDirectory = isDirectory;
        // What the former user of the slot left must go, or the new entry would be listed with old
        // links, raw bytes or an old position.
        entry.lastUsn = 0;
        entry.raw.clear();
        entry.links.clear();
        return (static_cast<uint64_t>(entry.sequence) << 48) | index;
    }

    // Climbs parent by parent and joins the names on the way back, so the parents must lead to the
    // root. A parent that is no longer in use throws.
    std::u16string path(uint64_t reference) {
        if (reference == rootReference) return std::u16string{letter, u':', u'\\'};
        const Entry& entry = at(reference);
        std::u16string parentPath = path(entry.parent);
        // Only the root's path ends in a backslash already: "S:\" and "a" give "S:\a", and "b"
        // below that needs one added.
        if (parentPath.back() != u'\\') parentPath.push_back(u'\\');
        return parentPath + entry.name;
    }

    fs::path nativePath(uint64_t reference) { return fs::path(toNativePath(path(reference))); }

    // Appends one record at the next position and notes that position on the entry, which is what
    // enumerate filters by. A name of one unit makes a 64-byte record, so 4096 is followed by
    // 4160.
    void record(uint64_t reference, uint64_t parent, std::u16string_view name, bool isDirectory, uint32_t reason) {
        // With the journal off nothing is kept, and the entry's last position stays as it was.
        if (!journalActive) return;
        const int64_t usn = nextUsn;
        std::vector<unsigned char> bytes = encodeUsnRecord(reference, parent, usn, reason,
                                                           isDirectory ? attributeDirectory : attributeArchive, name);
        nextUsn += static_cast<int64_t>(bytes.size());
        journal.push_back({usn, std::move(bytes)});
        // A reference without a live entry still gets its record; there is just no entry to mark.
        if (Entry* entry = find(reference)) entry->lastUsn = usn;
    }

    // Takes the bytes unchecked, so a test can place malformed records in the journal. The
    // position moves on by their size, but no entry is marked.
    void appendRaw(std::vector<unsigned char> bytes) {
        if (!journalActive) return;
        const int64_t usn = nextUsn;
        nextUsn += static_cast<int64_t>(bytes.size());
        journal.push_back({usn, std::move(bytes)});
    }

    uint32_t queryJournal(void* output, uint32_t outputSize, uint32_t& returned) {
        if (!journalActive) return 1179;
        if (outputSize < usnJournalDataSize) return 24;  // ERROR_BAD_LENGTH
        unsigned char data[usnJournalDataSize] = {};
        put<uint64_t>(data, journalId);
        put<int64_t>(data + 8, firstUsn);
        put<int64_t>(data + 16, nextUsn);
        // The first position goes in twice: as the start of the journal and as the lowest valid
        // position.
        put<int64_t>(data + 24, firstUsn);
        put<int64_t>(data + 32, std::numeric_limits<int64_t>::max());
        put<uint64_t>(data + 40, 33554432);
        put<uint64_t>(data + 48, 8388608);
        std::memcpy(output, data, sizeof data);
        returned = usnJournalDataSize;
        return 0;
    }

    // Only the size of the input counts, as its values are not read. An active journal keeps its
    // id and records.
    uint32_t createJournal(uint32_t inputSize) {
        if (inputSize != createUsnJournalDataSize) return 87;
        if (!journalActive) {
            journalActive = true;
            // A new id and a start at the current end make a reader's saved state useless: the old
            // id is refused, and so are positions before the new start.
            ++journalId;
            firstUsn = nextUsn;
        }
        return 0;
    }

    // Lists entries in slot order from the start index, as far as the buffer reaches. The output
    // begins with 8 bytes for the index to go on from, and the records follow.
    uint32_t enumerate(const void* input, uint32_t inputSize, void* output, uint32_t outputSize,
                       uint32_t& returned) {
        if (inputSize != mftEnumDataSize || outputSize < 8) return 87;
        const auto* in = static_cast<const unsigned char*>(input);
        // Only the index part matters, so a full reference works as a start as well as a bare
        // index.
        const uint64_t start = get<uint64_t>(in) & indexMask;
        const int64_t low = get<int64_t>(in + 8);
        const int64_t high = get<int64_t>(in + 16);
        auto* out = static_cast<unsigned char*>(output);
        size_t offset = 8;
        uint64_t index = start;
        for (; index < slots.size(); ++index) {
            const Entry& entry = slots[index];
            if (!entry.inUse) continue;
            // Raw entries skip the position filter below and are copied as they stand.
            if (!entry.raw.empty()) {
                // Stopping here leaves index on the entry that did not fit, so the next call
                // begins with it.
                if (offset + entry.raw.size() > outputSize) break;
                std::memcpy(out + offset, entry.raw.data(), entry.raw.size());
                offset += entry.raw.size();
                continue;
            }
            // Entries last recorded outside the asked range are left out; one that was never
            // recorded has position 0 and needs a low bound of 0 or less.
            if (entry.lastUsn < low || entry.lastUsn > high) continue;
            // A file with several names is listed once per name, all in one buffer.
            size_t length = usnRecordLength(entry.name.size());
            // The next call resumes by index, not by name, so splitting the names over two buffers
            // would repeat some or lose the rest.
            for (const auto& link : entry.links) length += usnRecordLength(link.second.size());
            if (offset + length > outputSize) break;
            const uint64_t reference = (static_cast<uint64_t>(entry.sequence) << 48) | index;
            const uint32_t attributes = entry.isDirectory ? attributeDirectory : attributeArchive;
            writeUsnRecord(out + offset, reference, entry.parent, entry.lastUsn, 0, attributes, entry.name);
            offset += usnRecordLength(entry.name.size());
            for (const auto& [parent, name] : entry.links) {
                writeUsnRecord(out + offset, reference, parent, entry.lastUsn, 0, attributes, name);
                offset += usnRecordLength(name.size());
            }
        }
        // The end is reported only by a call that finds nothing more. The call that lists the last
        // entries returns 0, and the one after it gets 38.
        if (offset == 8 && index >= slots.size()) return 38;  // ERROR_HANDLE_EOF
        put<uint64_t>(out, index);
        returned = static_cast<uint32_t>(offset);
        return 0;
    }

    // Copies whole records from the start position on and returns at once, even with none to give.
    // Of the input only the start and the journal id are read, so no filter by reason applies.
    uint32_t readJournal(const void* input, uint32_t inputSize, void* output, uint32_t outputSize,
                         uint32_t& returned) {
        if (inputSize != readUsnJournalDataSize || outputSize < 8) return 87;
        if (!journalActive) return 1179;
        const auto* in = static_cast<const unsigned char*>(input);
        const int64_t start = get<int64_t>(in);
        if (get<uint64_t>(in + 32) != journalId) return 87;
        // Positions before the start of the journal are refused instead of moved forward, so the
        // reader learns that it has missed records.
        if (start < firstUsn) return 1181;
        auto* out = static_cast<unsigned char*>(output);
        // The journal is in order of position, so the search can be binary; a start between two
        // records begins at the later one.
        auto next = std::lower_bound(journal.begin(), journal.end(), start,
                                     [](const JournalRecord& record, int64_t usn) { return record.usn < usn; });
        size_t offset = 8;
        for (; next != journal.end() && offset + next->bytes.size() <= outputSize; ++next) {
            std::memcpy(out + offset, next->bytes.data(), next->bytes.size());
            offset += next->bytes.size();
        }
        // Where to read on. With 64-byte records at 4096 and 4160 and a buffer of 100, one record
        // fits (8 + 64 = 72) and 4160 is returned. Once everything is read it is the end of the
        // journal, or the caller's own start if that lies beyond.
        put<int64_t>(out, next != journal.end() ? next->usn : std::max(start, nextUsn));
        returned = static_cast<uint32_t>(offset);
        return 0;
    }

    // Holds the lock for the whole request, so a reply does not mix states from before and after a
    // change. The injected failure is checked first, so a call made to fail is counted but has no
    // other effect.
    uint32_t control(VolumeControl control, const void* input, uint32_t inputSize, void* output,
                     uint32_t outputSize, uint32_t& returned) {
        std::lock_guard<std::mutex> guard(lock);
        switch (control) {
            case VolumeControl::queryJournal:
                if (uint32_t code = injected(SimulatedVolume::Operation::queryJournal)) return code;
                return queryJournal(output, outputSize, returned);
            case VolumeControl::createJournal:
                if (uint32_t code = injected(SimulatedVolume::Operation::createJournal)) return code;
                return createJournal(inputSize);
            case VolumeControl::enumData:
                if (uint32_t code = injected(SimulatedVolume::Operation::enumerate)) return code;
                return enumerate(input, inputSize, output, outputSize, returned);
            case VolumeControl::readJournal:
                if (uint32_t code = injected(SimulatedVolume::Operation::readJournal)) return code;
                return readJournal(input, inputSize, output, outputSize, returned);
        }
        return 1;
    }
};

// Builds the table before it installs the provider, so no query can meet a volume without its
// root.
SimulatedVolume::SimulatedVolume(char16_t letter)
    : state_(std::make_shared<SimulatedVolumeState>()), tree_(std::make_unique<TempTree>(letter)) {
    const std::u16string engineRoot = tree_->engineRoot();
    SimulatedVolumeState& state = *state_;
    // The letter is kept in upper case, whichever way the tree's root spells it.
    state.letter = engineRoot[0] >= u'a' && engineRoot[0] <= u'z' ? static_cast<char16_t>(engineRoot[0] - 32)
                                                                   : engineRoot[0];
    // Volumes with different letters get different journal ids, so a position saved for one does
    // not pass for the other.
    state.journalId += state.letter;
    // MFT records 0 to 15 are the volume's own files; the root is record 5.
    state.slots.resize(16);
    state.slots[5] = Entry{true, 5, 0, u".", true, 0, {}, {}};
    state.rootReference = (uint64_t{5} << 48) | 5;
    // The root is its own parent, so code that looks for children by parent has to leave out the
    // entry itself.
    state.slots[5].parent = state.rootReference;
    // The folders from the root down to the temp folder (none on POSIX, where
    // the temp folder is the root) are entries like any other.
    state.homeReference = state.rootReference;
    // Starts behind the drive, colon and backslash. For "C:\Temp\x" the loop adds Temp below the
    // root and x below Temp, and x becomes the home folder.
    size_t begin = 3;
    while (begin < engineRoot.size()) {
        size_t end = engineRoot.find(u'\\', begin);
        if (end == std::u16string::npos) end = engineRoot.size();
        // Skips empty parts, such as one left by a doubled backslash.
        if (end > begin) {
            state.homeReference = state.allocate(state.homeReference, engineRoot.substr(begin, end - begin), true);
        }
        begin = end + 1;
    }

    auto provider = std::make_shared<VolumeProvider>();
    // The callbacks own the state together with this object and do not use the object itself, so
    // one still held elsewhere after the destructor works on a live state.
    std::shared_ptr<SimulatedVolumeState> shared = state_;
    provider->open = [shared] {
        std::lock_guard<std::mutex> guard(shared->lock);
        return shared->injected(Operation::open);
    };
    provider->rootReference = [shared](uint64_t& reference) {
        std::lock_guard<std::mutex> guard(shared->lock);
        // Opening the root and asking for its reference can fail separately; the second is counted
        // only when the first succeeds.
        if (shared->injected(Operation::rootOpen) != 0) return RootQuery::openFailed;
        if (shared->injected(Operation::rootInfo) != 0) return RootQuery::infoFailed;
        reference = shared->rootReference;
        return RootQuery::ok;
    };
    provider->control = [shared](VolumeControl control, const void* input, uint32_t inputSize, void* output,
                                 uint32_t outputSize, uint32_t& returned) {
        return shared->control(control, input, inputSize, output, outputSize, returned);
    };
    provider->read = [shared](uint64_t offset, void* output, uint32_t size, uint32_t& returned) -> uint32_t {
        std::lock_guard<std::mutex> guard(shared->lock);
        if (uint32_t code = shared->injected(Operation::readRaw)) return code;
        // An empty image counts as none.
        if (shared->image.empty()) return 50;
        if (offset >= shared->image.size()) return 38;
        returned = static_cast<uint32_t>(std::min<uint64_t>(size, shared->image.size() - offset));
        std::memcpy(output, shared->image.data() + offset, returned);
        // A read across the end delivers what is there and still returns 38: from an image of 1000
        // bytes, 1000 asked at offset 512 give 488.
        return returned == size ? 0 : 38;
    };
    installVolumeProvider(state.letter, std::move(provider));
}

void SimulatedVolume::serveImage(std::vector<unsigned char> image) {
    std::lock_guard<std::mutex> guard(state_->lock);
    state_->image = std::move(image);
}

// The provider is removed before the members go, so the temp tree still exists while the letter is
// being served.
SimulatedVolume::~SimulatedVolume() { removeVolumeProvider(state_->letter); }

// The letter, the root and the home folder are set in the constructor and not changed later, so
// these three read them without the lock.
char16_t SimulatedVolume::letter() const { return state_->letter; }

uint64_t SimulatedVolume::root() const { return state_->rootReference; }

uint64_t SimulatedVolume::home() const { return state_->homeReference; }

std::u16string SimulatedVolume::path(uint64_t reference) const {
    std::lock_guard<std::mutex> guard(state_->lock);
    return state_->path(reference);
}

// Takes no lock of its own, because path does and the mutex cannot be taken twice. The relative
// part is only joined on, so it need not exist.
std::u16string SimulatedVolume::homePath(std::string_view relative) const {
    std::u16string path = this->path(home());
    std::u16string rest = utf8ToWide(relative);
    std::replace(rest.begin(), rest.end(), u'/', u'\\');
    if (rest.empty()) return path;
    if (path.back() != u'\\') path.push_back(u'\\');
    return path + rest;
}

uint64_t SimulatedVolume::createFolder(uint64_t parent, std::string_view name) {
    std::lock_guard<std::mutex> guard(state_->lock);
    SimulatedVolumeState& state = *state_;
    // The entry has to come first, because the path on disk is worked out from it.
    const uint64_t reference = state.allocate(parent, utf8ToWide(name), true);
    fs::create_directory(state.nativePath(reference));
    state.record(reference, parent, state.at(reference).name, true, usnReasonFileCreate);
    // The closing record repeats the reasons gathered since the entry was opened and adds the
    // close bit.
    state.record(reference, parent, state.at(reference).name, true, usnReasonFileCreate | usnReasonClose);
    return reference;
}

uint64_t SimulatedVolume::createFile(uint64_t parent, std::string_view name, std::string_view content) {
    std::lock_guard<std::mutex> guard(state_->lock);
    SimulatedVolumeState& state = *state_;
    const uint64_t reference = state.allocate(parent, utf8ToWide(name), false);
    {
        // The block ends the stream's life early: the content is written out and the file closed
        // before the records are made.
        std::ofstream out(state.nativePath(reference), std::ios::binary | std::ios::trunc);
        out.write(content.data(), static_cast<std::streamsize>(content.size()));
    }
    const std::u16string entryName = state.at(reference).name;
    // Reasons add up until the close. A file with content gets three records: create, create with
    // extend, and both with close; an empty file gets only the first and the last.
    uint32_t reason = usnReasonFileCreate;
    state.record(reference, parent, entryName, false, reason);
    if (!content.empty()) {
        reason |= usnReasonDataExtend;
        state.record(reference, parent, entryName, false, reason);
    }
    state.record(reference, parent, entryName, false, reason | usnReasonClose);
    return reference;
}

void SimulatedVolume::writeFile(uint64_t reference, std::string_view content) {
    std::lock_guard<std::mutex> guard(state_->lock);
    SimulatedVolumeState& state = *state_;
    const Entry& entry = state.at(reference);
    {
        // The old content is cut away and replaced, and the journal shows this as overwrite and
        // extend together.
        std::ofstream out(state.nativePath(reference), std::ios::binary | std::ios::trunc);
        out.write(content.data(), static_cast<std::streamsize>(content.size()));
    }
    const uint32_t reason = reasonDataOverwrite | usnReasonDataExtend;
    state.record(reference, entry.parent, entry.name, false, reason);
    state.record(reference, entry.parent, entry.name, false, reason | usnReasonClose);
}

namespace {

// A rename or a move: the old-name half, then the new-name half and its close.
void renameEntry(SimulatedVolumeState& state, uint64_t reference, uint64_t newParent, std::u16string newName) {
    Entry& entry = state.at(reference);
    // The old path must be taken before the entry changes, since afterwards nativePath gives the
    // new one.
    const fs::path from = state.nativePath(reference);
    // Recorded while the entry still has its old parent and name, because a reader pairs this half
    // with the new one by reference. What lies inside a moved folder gets no records: it points to
    // the folder by reference, so its path follows.
    state.record(reference, entry.parent, entry.name, entry.isDirectory, reasonRenameOld);
    entry.parent = newParent;
    entry.name = std::move(newName);
    fs::rename(from, state.nativePath(reference));
    state.record(reference, entry.parent, entry.name, entry.isDirectory, reasonRenameNew);
    state.record(reference, entry.parent, entry.name, entry.isDirectory, reasonRenameNew | usnReasonClose);
}

// Removes a folder's contents first, each with its own delete record, as the folder must be empty
// on disk to be removed. The records therefore run from the innermost entries outwards.
void removeEntry(SimulatedVolumeState& state, uint64_t reference) {
    Entry& entry = state.at(reference);
    if (entry.isDirectory) {
        for (size_t index = 0; index < state.slots.size(); ++index) {
            const Entry& child = state.slots[index];
            const uint64_t childReference = (static_cast<uint64_t>(child.sequence) << 48) | index;
            // The reference itself is left out because the root is its own parent and would
            // otherwise call itself without end.
            if (child.inUse && child.parent == reference && childReference != reference) {
                removeEntry(state, childReference);
            }
        }
    }
    // Errors are ignored because an entry may have no file, such as one made by addEntry.
    std::error_code ignored;
    fs::remove(state.nativePath(reference), ignored);
    state.record(reference, entry.parent, entry.name, entry.isDirectory, reasonFileDelete | usnReasonClose);
    // Freed only now, as the path and the record above still need the live entry. The sequence
    // stays for the next user of the slot.
    entry.inUse = false;
    state.freeSlots.push_back(reference & indexMask);
}

}  // namespace

namespace {

// Goes through char8_t so that the path takes the name as UTF-8 and not in the platform's narrow
// encoding.
fs::path linkPath(SimulatedVolumeState& state, uint64_t parent, const std::u16string& name) {
    return state.nativePath(parent) / fs::path(std::u8string(reinterpret_cast<const char8_t*>(wideToUtf8(name).c_str())));
}

}  // namespace

// Gives a file a further name. The disk comes first, so if the link cannot be made the exception
// leaves table and journal unchanged. The records carry the new name and its folder, not the first
// name.
void SimulatedVolume::addLink(uint64_t reference, uint64_t parent, std::string_view name) {
    std::lock_guard<std::mutex> guard(state_->lock);
    SimulatedVolumeState& state = *state_;
    Entry& entry = state.at(reference);
    const std::u16string linkName = utf8ToWide(name);
    fs::create_hard_link(state.nativePath(reference), linkPath(state, parent, linkName));
    entry.links.emplace_back(parent, linkName);
    state.record(reference, parent, linkName, false, reasonHardLinkChange);
    state.record(reference, parent, linkName, false, reasonHardLinkChange | usnReasonClose);
}

void SimulatedVolume::removeLink(uint64_t reference, uint64_t parent, std::string_view name) {
    std::lock_guard<std::mutex> guard(state_->lock);
    SimulatedVolumeState& state = *state_;
    Entry& entry = state.at(reference);
    const std::u16string linkName = utf8ToWide(name);
    // With one name left the given parent and name are not compared; the whole entry is removed
    // and a delete is recorded instead of a link change.
    if (entry.links.empty()) {
        removeEntry(state, reference);  // the last name: the file goes
        return;
    }
    fs::remove(linkPath(state, parent, linkName));
    // Paths are built from the first name, so when that one goes the oldest link takes its place:
    // of A, B and C, removing A leaves B as the first name and C as a link.
    if (entry.parent == parent && entry.name == linkName) {
        entry.parent = entry.links.front().first;
        entry.name = entry.links.front().second;
        entry.links.erase(entry.links.begin());
    } else {
        std::erase(entry.links, std::make_pair(parent, linkName));
    }
    // The records carry the name that went, not the one that remains.
    state.record(reference, parent, linkName, false, reasonHardLinkChange);
    state.record(reference, parent, linkName, false, reasonHardLinkChange | usnReasonClose);
}

void SimulatedVolume::renameLink(uint64_t reference, uint64_t parent, std::string_view oldName,
                                 std::string_view newName) {
    std::lock_guard<std::mutex> guard(state_->lock);
    SimulatedVolumeState& state = *state_;
    Entry& entry = state.at(reference);
    const std::u16string from = utf8ToWide(oldName);
    const std::u16string to = utf8ToWide(newName);
    // The first name lives in the entry itself, so changing it is an ordinary rename; the others
    // are looked up in the links by folder and name together.
    if (entry.parent == parent && entry.name == from) {
        renameEntry(state, reference, parent, to);
        return;
    }
    const auto link = std::find(entry.links.begin(), entry.links.end(), std::make_pair(parent, from));
    // Checked before anything is recorded or moved, so an unknown name changes nothing.
    if (link == entry.links.end()) throw std::invalid_argument("no such name of the entry");
    state.record(reference, parent, from, false, reasonRenameOld);
    fs::rename(linkPath(state, parent, from), linkPath(state, parent, to));
    link->second = to;
    state.record(reference, parent, to, false, reasonRenameNew);
    state.record(reference, parent, to, false, reasonRenameNew | usnReasonClose);
}

// A rename keeps the parent and a move keeps the name; both go through renameEntry and leave the
// same three records.
void SimulatedVolume::rename(uint64_t reference, std::string_view newName) {
    std::lock_guard<std::mutex> guard(state_->lock);
    renameEntry(*state_, reference, state_->at(reference).parent, utf8ToWide(newName));
}

void SimulatedVolume::move(uint64_t reference, uint64_t newParent) {
    std::lock_guard<std::mutex> guard(state_->lock);
    renameEntry(*state_, reference, newParent, state_->at(reference).name);
}

void SimulatedVolume::remove(uint64_t reference) {
    std::lock_guard<std::mutex> guard(state_->lock);
    removeEntry(*state_, reference);
}

// Adds to the table only: there is no file on disk and no journal record, so the entry appears in
// enumerations but not in journal reads.
uint64_t SimulatedVolume::addEntry(uint64_t parent, std::u16string_view name, bool isDirectory) {
    std::lock_guard<std::mutex> guard(state_->lock);
    return state_->allocate(parent, std::u16string(name), isDirectory);
}

// Changes the table alone and does not check the new parent, so a test can build an entry whose
// parent is missing.
void SimulatedVolume::setParent(uint64_t reference, uint64_t parent) {
    std::lock_guard<std::mutex> guard(state_->lock);
    state_->at(reference).parent = parent;
}

// The slot is not put on the free list, so no later entry takes it and the reference goes on
// finding nothing.
uint64_t SimulatedVolume::unusedReference() {
    std::lock_guard<std::mutex> guard(state_->lock);
    const uint64_t reference = state_->allocate(0, u"unused", false);
    state_->at(reference).inUse = false;
    return reference;
}

// The slot's own name and parent are placeholders: enumerate copies the given bytes in their
// place.
void SimulatedVolume::addRawEntry(std::vector<unsigned char> record) {
    std::lock_guard<std::mutex> guard(state_->lock);
    const uint64_t reference = state_->allocate(0, u"raw", false);
    state_->at(reference).raw = std::move(record);
}

uint64_t SimulatedVolume::journalId() const {
    std::lock_guard<std::mutex> guard(state_->lock);
    return state_->journalId;
}

// Records made from now on start at this position, so a test can note it and then read just what
// follows.
int64_t SimulatedVolume::nextUsn() const {
    std::lock_guard<std::mutex> guard(state_->lock);
    return state_->nextUsn;
}

// Writes a record without touching table names or disk, though a live entry does get the new
// position as its last one.
void SimulatedVolume::appendRecord(uint64_t reference, uint64_t parent, std::u16string_view name, bool isDirectory,
                                   uint32_t reason) {
    std::lock_guard<std::mutex> guard(state_->lock);
    state_->record(reference, parent, name, isDirectory, reason);
}

void SimulatedVolume::appendRawRecord(std::vector<unsigned char> record) {
    std::lock_guard<std::mutex> guard(state_->lock);
    state_->appendRaw(std::move(record));
}

// Queries and reads now return 1179 and changes go unrecorded; the id, the positions and the
// records stay.
void SimulatedVolume::deactivateJournal() {
    std::lock_guard<std::mutex> guard(state_->lock);
    state_->journalActive = false;
}

void SimulatedVolume::recreateJournal() {
    std::lock_guard<std::mutex> guard(state_->lock);
    // Switched off first because createJournal leaves an active journal alone. The old records lie
    // before the new start, so they can be dropped.
    state_->journalActive = false;
    state_->createJournal(createUsnJournalDataSize);
    state_->journal.clear();
}

// Replaces any earlier setting for the operation: times 2 fails the next two calls, a negative
// number fails them until clearFailures.
void SimulatedVolume::fail(Operation operation, uint32_t code, int times) {
    std::lock_guard<std::mutex> guard(state_->lock);
    state_->failures[static_cast<size_t>(operation)] = Failure{code, times};
}

// Only the failures go; the call counts run on.
void SimulatedVolume::clearFailures() {
    std::lock_guard<std::mutex> guard(state_->lock);
    state_->failures = {};
}

// Counts calls from the start, including those that were made to fail.
int SimulatedVolume::calls(Operation operation) const {
    std::lock_guard<std::mutex> guard(state_->lock);
    return state_->calls[static_cast<size_t>(operation)];
}
