#include "engine/index/indexed_drive.h"

#include <algorithm>
#include <iterator>
#include <utility>

#include "base/ascii.h"

namespace {

constexpr int tagShift = 40;
constexpr uint64_t tagMask = uint64_t{0xFF} << tagShift;

}  // namespace

uint64_t tagReference(char16_t letter, uint64_t reference) {
    letter = asciiUpper(letter);
    if (reference == 0 || letter < u'A' || letter > u'Z') return reference;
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
        allDrives.directories.emplace(tagReference(letter, reference), std::move(entry));
    }
    drive.records.clear();
    drive.directories.clear();
}

void tagByPathLetter(FileIndex& allDrives) {
    for (FileRecord& record : allDrives.records) {
        if (record.path.empty() || taggedLetter(record.fileReference) != 0) continue;
        record.fileReference = tagReference(record.path[0], record.fileReference);
        record.parentReference = tagReference(record.path[0], record.parentReference);
    }
}

std::vector<FileIndex> splitDrives(FileIndex&& allDrives, const std::vector<IndexedDrive>& drives) {
    std::vector<FileIndex> split(drives.size());
    int slotOf[27];
    std::fill(std::begin(slotOf), std::end(slotOf), -1);
    const auto slot = [&](char16_t letter) -> FileIndex* {
        letter = asciiUpper(letter);
        if (letter < u'A' || letter > u'Z') return nullptr;
        const int at = slotOf[letter - u'A' + 1];
        return at < 0 ? nullptr : &split[static_cast<size_t>(at)];
    };
    for (size_t i = 0; i < drives.size(); ++i) {
        const IndexedDrive& drive = drives[i];
        const char16_t letter = asciiUpper(drive.letter);
        if (letter >= u'A' && letter <= u'Z') slotOf[letter - u'A' + 1] = static_cast<int>(i);
        FileIndex& taken = split[i];
        taken.rootReference = drive.rootReference;
        taken.rootPath = std::u16string{letter, u':', u'\\'};
        taken.journalId = drive.journalId;
        taken.nextUsn = drive.nextUsn;
        taken.liveCapable = drive.liveCapable;
        taken.includeDirectories = allDrives.includeDirectories;
        taken.allDrives = false;
        taken.driveLetter = std::u16string(1, letter);
    }
    for (FileRecord& record : allDrives.records) {
        FileIndex* taken = record.path.empty() ? nullptr : slot(record.path[0]);
        if (taken == nullptr) continue;
        record.fileReference = untagReference(record.fileReference);
        record.parentReference = untagReference(record.parentReference);
        taken->records.push_back(std::move(record));
    }
    for (auto& [reference, entry] : allDrives.directories) {
        FileIndex* taken = slot(taggedLetter(reference));
        if (taken == nullptr) continue;
        entry.parentReference = untagReference(entry.parentReference);
        taken->directories.emplace(untagReference(reference), std::move(entry));
    }
    allDrives.records.clear();
    allDrives.directories.clear();
    return split;
}
