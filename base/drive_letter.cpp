/*
 * The text overload decodes UTF-8 first, so the letter overload judges a whole UTF-16 unit, never
 * one byte of "é".
 */
#include "base/drive_letter.h"

#include "base/ascii.h"
#include "base/utf_text.h"

char16_t normalizeDriveLetter(const char* drive) {
    if (drive == nullptr) return u'C';
    const std::u16string wide = utf8ToWide(drive);
    if (wide.empty()) return u'C';
    return normalizeDriveLetter(wide.front());
}

char16_t normalizeDriveLetter(char16_t letter) {
    letter = asciiUpper(letter);
    return (letter >= u'A' && letter <= u'Z') ? letter : u'C';
}
