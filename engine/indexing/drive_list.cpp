/*
 * Collects the machine's drives and renders them as JSON for hosts. listDrives turns each lettered
 * root into a DriveInfo, drivesJson writes those as an array, and the export copies the text into
 * a result buffer. An exception on that path becomes a null return with the last error set, so
 * none crosses the C boundary.
 */
#include "engine/indexing/drive_list.h"

#include "base/ascii.h"
#include "engine/core/errors.h"
#include "engine/core/json_escape.h"
#include "engine/core/result_string.h"
#include "include/kestrion.h"
#include "platform/drives.h"
#include "platform/volume.h"

namespace {

// Values outside 1 to 6, 0 among them, give "unknown".
const char16_t* driveTypeText(uint32_t type) {
    switch (type) {
        case 1: return u"no-root";
        case 2: return u"removable";
        case 3: return u"fixed";
        case 4: return u"network";
        case 5: return u"cdrom";
        case 6: return u"ramdisk";
        default: return u"unknown";
    }
}

bool isNtfsName(const std::u16string& name) {
    return asciiLower(name) == u"ntfs";
}

}  // namespace

bool canOpenVolume(char16_t letter) {
    Volume volume;
    return openVolume(letter, volume) == 0;
}

std::vector<DriveInfo> listDrives() {
    std::vector<DriveInfo> drives;
    for (const std::u16string& root : logicalDriveRoots()) {
        if (root.size() < 2) continue;
        // A root "d:\" gives the letter D, while path keeps the root as it was listed.
        const char16_t letter = asciiUpper(root[0]);
        if (letter < u'A' || letter > u'Z') continue;
        DriveInfo drive;
        drive.letter = std::u16string(1, letter);
        drive.path = root;
        drive.driveType = driveTypeText(driveTypeOf(root));
        // Clearing on failure drops anything a failed query left behind, so the drive stays listed
        // with an empty file system and isNtfs false.
        if (!fileSystemOf(root, drive.filesystem)) drive.filesystem.clear();
        drive.isNtfs = isNtfsName(drive.filesystem);
        // The && skips the open for other file systems, so false on a FAT32 drive means it was not
        // tried, not that opening failed.
        drive.canOpenVolume = drive.isNtfs && canOpenVolume(letter);
        drives.push_back(std::move(drive));
    }
    return drives;
}

std::string drivesJson(const std::vector<DriveInfo>& drives) {
    std::string json;
    appendJsonArray(json, drives, [](std::string& out, const DriveInfo& drive) {
        out += "{\"letter\":";
        appendJsonString(out, drive.letter);
        out += ",\"path\":";
        appendJsonString(out, drive.path);
        out += ",\"filesystem\":";
        appendJsonString(out, drive.filesystem);
        out += ",\"driveType\":";
        appendJsonString(out, drive.driveType);
        out += drive.isNtfs ? ",\"isNtfs\":true" : ",\"isNtfs\":false";
        // The last field also closes the object, so a field added after it must take over the
        // brace.
        out += drive.canOpenVolume ? ",\"canOpenVolume\":true}" : ",\"canOpenVolume\":false}";
    });
    return json;
}

extern "C" KESTRION_API char* zent_list_drives_json(void) {
    try {
        return copyResultString(drivesJson(listDrives()), "Failed to allocate drives result buffer.");
    } catch (...) {
        setLastError("Failed to allocate drives result buffer.");
        return nullptr;
    }
}
