// The change-record parser on arbitrary buffers, and what live updates make
// of whatever it yields: no read outside the buffer, no crash or hang while a
// batch of arbitrary records is applied to an index, and afterwards an index
// that still holds together (one record per reference, positions that point
// at their records). When the batch keeps names unique within each folder, as
// NTFS does, folder records also stand at the paths their links give; a name
// no path can carry (a backslash, a NUL, a lone surrogate) takes its item out.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

#include "base/path_text.h"
#include "engine/core/index_install.h"
#include "engine/index/installed_index.h"
#include "engine/index/resolve_path.h"
#include "engine/indexing/usn_record.h"
#include "engine/live/apply_usn_changes.h"
#include "platform/case_compare.h"

namespace {

constexpr uint64_t root = 5;

// C:\docs (100), C:\docs\sub (101), C:\docs\a.txt (200), C:\docs\sub\b.txt (201).
FileIndex baseIndex() {
    FileIndex index;
    index.rootReference = root;
    index.rootPath = u"C:\\";
    index.directories[100] = {root, u"docs", true};
    index.directories[101] = {100, u"sub", true};
    auto add = [&](uint64_t reference, uint64_t parent, const char16_t* path, bool isDirectory) {
        FileRecord& record = index.records.emplace_back();
        record.fileReference = reference;
        record.parentReference = parent;
        record.path = path;
        record.isDirectory = isDirectory;
    };
    add(100, root, u"C:\\docs", true);
    add(101, 100, u"C:\\docs\\sub", true);
    add(200, 100, u"C:\\docs\\a.txt", false);
    add(201, 101, u"C:\\docs\\sub\\b.txt", false);
    return index;
}

// Whether the batch, applied to the base index, ever gives two entries the same
// name (ignoring case) in one folder, which NTFS never records.
bool namesStayUnique(const FileIndex& base, const std::vector<UsnChange>& batch) {
    using Key = std::pair<uint64_t, std::u16string>;
    std::map<Key, uint64_t> owners;
    ReferenceMap<Key> keys;
    auto keyOf = [](uint64_t parent, std::u16string_view name) {
        Key key{parent, std::u16string(name)};
        for (char16_t& unit : key.second) unit = upperUnit(unit);
        return key;
    };
    auto place = [&](uint64_t reference, Key key) {
        const auto [owner, added] = owners.try_emplace(key, reference);
        if (!added && owner->second != reference) return false;
        if (const auto old = keys.find(reference); old != keys.end() && old->second != key) owners.erase(old->second);
        keys[reference] = std::move(key);
        return true;
    };
    for (const FileRecord& record : base.records) {
        place(record.fileReference, keyOf(record.parentReference, fileNameOf(record.path)));
    }
    for (const UsnChange& change : batch) {
        if (change.fileReference == 0 || change.name.empty()) continue;
        const bool deleted = (change.reason & usnReasonFileDelete) != 0;
        if (!deleted && (change.reason & usnReasonRenameOldName) && !(change.reason & usnReasonRenameNewName)) continue;
        // Live updates take a name a path cannot carry out, as a delete.
        if (deleted || !isHoldableName(change.name)) {
            if (const auto old = keys.find(change.fileReference); old != keys.end()) {
                owners.erase(old->second);
                keys.erase(old);
            }
            continue;
        }
        if (!place(change.fileReference, keyOf(change.parentReference, change.name))) return false;
    }
    return true;
}

void checkIndex(const InstalledIndex& installed, bool uniqueNames) {
    // Every entry is one of its reference's positions (a file with several
    // names has several).
    for (size_t i = 0; i < entryCount(installed); ++i) {
        const std::vector<uint32_t> positions = positionsOf(installed, installed.fileReference[i]);
        if (std::find(positions.begin(), positions.end(), i) == positions.end()) std::abort();
    }
    if (!uniqueNames) return;
    ReferenceMap<std::u16string> memo;
    memo.emplace(installed.rootReference, installed.rootPath);
    ReferenceSet visiting;
    std::u16string path;
    for (size_t i = 0; i < entryCount(installed); ++i) {
        if (installed.isDirectory[i] == 0) continue;
        visiting.clear();
        if (!resolvePath(installed.directories, installed.rootReference, installed.rootPath,
                         installed.fileReference[i], memo, visiting, path)) {
            std::abort();  // a folder record whose folder no longer reaches the root
        }
        if (!equalsIgnoreCase(path, pathAt(installed, i))) std::abort();
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 8 || size > 1 << 16) return 0;
    // A copy of exactly the returned bytes, so that any read past them is caught.
    std::vector<unsigned char> buffer(data, data + size);
    const unsigned char* begin = buffer.data();
    const unsigned char* end = begin + buffer.size();
    std::vector<UsnChange> batch;
    forEachUsnRecord(begin, static_cast<uint32_t>(buffer.size()), [&](const UsnRecordFields& record) {
        if (record.name < begin || record.name + record.nameUnits * 2 > end) std::abort();
        batch.push_back({record.fileReference, record.parentReference, record.nameText(), record.isDirectory,
                         record.reason});
    });

    const bool uniqueNames = namesStayUnique(baseIndex(), batch);
    for (const bool includeDirectories : {true, false}) {
        InstalledIndex installed;
        FileIndex base = baseIndex();
        if (!includeDirectories) std::erase_if(base.records, [](const FileRecord& r) { return r.isDirectory; });
        installIndex(installed, std::move(base));
        applyUsnChanges(installed, batch, includeDirectories);
        checkIndex(installed, uniqueNames);
    }
    return 0;
}
