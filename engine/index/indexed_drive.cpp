/*
 * Marks file references with their drive letter, so that entries of several drives can share one
 * index without equal numbers clashing. The tag takes eight bits of the reference, and the helpers
 * set, strip or read it. appendTaggedDrive tags a drive's records and folder map while moving them
 * into the combined index; tagByPathLetter instead tags an installed store, taking letters from
 * the paths.
 */
#include "engine/index/indexed_drive.h"

#include <utility>

#include "base/ascii.h"

namespace {

constexpr int tagShift = 40;
constexpr uint64_t tagMask = uint64_t{0xFF} << tagShift;

}  // namespace

uint64_t tagReference(char16_t letter, uint64_t reference) {
    letter = asciiUpper(letter);
    if (reference == 0 || letter < u'A' || letter > u'Z') return reference;
    // An earlier tag is cleared first, so tagging again replaces it. Drive C gives 3 in bits 40 to
    // 47.
    return (reference & ~tagMask) | (static_cast<uint64_t>(letter - u'A' + 1) << tagShift);
}

uint64_t untagReference(uint64_t reference) { return reference & ~tagMask; }

char16_t taggedLetter(uint64_t reference) {
    const uint64_t tag = (reference & tagMask) >> tagShift;
    return tag >= 1 && tag <= 26 ? static_cast<char16_t>(u'A' + tag - 1) : 0;
}

IndexedDrive indexedDriveOf(char16_t letter, const FileIndex& index) {
    return IndexedDrive{asciiUpper(letter), index.rootReference, index.journalId, index.nextUsn, index.liveCapable};
}

void appendTaggedDrive(FileIndex& allDrives, FileIndex&& drive, char16_t letter) {
    allDrives.records.reserve(allDrives.records.size() + drive.records.size());
    for (FileRecord& record : drive.records) {
        record.fileReference = tagReference(letter, record.fileReference);
        record.parentReference = tagReference(letter, record.parentReference);
        allDrives.records.push_back(std::move(record));
    }
    allDrives.directories.reserve(allDrives.directories.size() + drive.directories.size());
    for (auto& [reference, entry] : drive.directories) {
        entry.parentReference = tagReference(letter, entry.parentReference);
        // Keys and parent references get the same tag, so parent links still lead to their
        // entries.
        allDrives.directories.emplace(tagReference(letter, reference), std::move(entry));
    }
    drive.records.clear();
    drive.directories.clear();
}

void tagByPathLetter(InstalledIndex& allDrives) {
    const std::vector<char16_t> leads = folderLeadingUnits(allDrives.folders);
    bool tagged = false;
    for (size_t i = 0; i < entryCount(allDrives); ++i) {
        const char16_t letter = leadingUnitAt(allDrives, leads, i);
        // Entries already tagged are skipped, so a second pass leaves them as they are.
        if (letter == 0 || taggedLetter(allDrives.fileReference[i]) != 0) continue;
        allDrives.fileReference[i] = tagReference(letter, allDrives.fileReference[i]);
        allDrives.parentReference[i] = tagReference(letter, allDrives.parentReference[i]);
        tagged = true;
    }
    if (tagged) rebuildPositions(allDrives);
}
