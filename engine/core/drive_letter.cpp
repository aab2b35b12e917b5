/*
 * Reduces a drive, given as UTF-8 text or as one character, to a letter from A to Z, with C for
 * whatever does not qualify.
 */
#include "engine/core/drive_letter.h"

#include "engine/core/text.h"

char16_t normalizeDriveLetter(const char* drive) {
    if (drive == nullptr) return u'C';
    const std::u16string wide = utf8ToWide(drive);
    if (wide.empty()) return u'C';
    // Just the first unit counts: "d:" gives D, "7" gives C.
    return normalizeDriveLetter(wide.front());
}

char16_t normalizeDriveLetter(char16_t letter) {
    if (letter >= u'a' && letter <= u'z') letter = static_cast<char16_t>(letter - u'a' + u'A');
    return (letter >= u'A' && letter <= u'Z') ? letter : u'C';
}
