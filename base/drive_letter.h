#pragma once

// One upper-case drive letter from a host's drive argument: the first
// character, upper-cased when it is a to z, kept when it is A to Z; anything
// else (null, empty, digits, other scripts) means C.
char16_t normalizeDriveLetter(const char* drive);
char16_t normalizeDriveLetter(char16_t letter);
