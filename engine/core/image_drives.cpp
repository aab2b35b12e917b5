/*
 * Tells whether a path, or the path of some record in the index, lies on one of the given image
 * drives, and words the refusal for such a drive.
 */
#include "engine/core/image_drives.h"

#include "base/ascii.h"

char16_t imageDriveOf(std::u16string_view path, std::u16string_view imageLetters) {
    // A path without a drive, such as one starting with two backslashes, fails on its second unit.
    if (imageLetters.empty() || path.size() < 2 || path[1] != u':') return 0;
    const char16_t letter = asciiUpper(path[0]);
    return imageLetters.find(letter) != std::u16string_view::npos ? letter : 0;
}

char16_t imageDriveIn(const InstalledIndex& index, std::u16string_view imageLetters) {
    if (imageLetters.empty()) return 0;
    // One string serves all records, so its storage can be reused.
    std::u16string path;
    for (size_t i = 0; i < entryCount(index); ++i) {
        pathAt(index, i, path);
        if (const char16_t letter = imageDriveOf(path, imageLetters)) return letter;
    }
    return 0;
}

std::string imageDriveRefusal(char16_t letter) {
    return "Drive " + std::string(1, static_cast<char>(letter)) +
           " is an NTFS image opened read-only; its files cannot be read or deleted.";
}
