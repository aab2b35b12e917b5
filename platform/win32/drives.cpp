/*
 * Answers questions about drives from the Win32 calls: which roots exist, a root's type and its
 * file system name. An installed volume provider takes precedence for the file system name only.
 * driveIdentity and imageDriveLetters give empty results here.
 */
#include "platform/drives.h"

#include <windows.h>

#include "platform/volume.h"

std::vector<std::u16string> logicalDriveRoots() {
    std::vector<std::u16string> roots;
    // Without a buffer the call only returns the size needed.
    const DWORD length = GetLogicalDriveStringsW(0, nullptr);
    if (length == 0) return roots;
    std::wstring list(length + 1, L'\0');
    if (GetLogicalDriveStringsW(length, list.data()) == 0) return roots;
    // The roots lie one after another, each with its null, and an empty one ends the list.
    // Stepping over "C:\" moves 4 units, to the start of "D:\".
    for (const wchar_t* root = list.c_str(); *root != L'\0'; root += wcslen(root) + 1) {
        roots.emplace_back(reinterpret_cast<const char16_t*>(root));
    }
    return roots;
}

uint32_t driveTypeOf(const std::u16string& root) {
    return GetDriveTypeW(reinterpret_cast<const wchar_t*>(root.c_str()));
}

bool fileSystemOf(const std::u16string& root, std::u16string& name) {
    if (auto provider = volumeProviderFor(root.empty() ? u'\0' : root[0])) {
        name = provider->fileSystem;
        return true;
    }
    wchar_t buffer[MAX_PATH + 1] = {};
    if (!GetVolumeInformationW(reinterpret_cast<const wchar_t*>(root.c_str()), nullptr, 0, nullptr, nullptr,
                               nullptr, buffer, MAX_PATH + 1)) {
        return false;
    }
    name.assign(reinterpret_cast<const char16_t*>(buffer));
    return true;
}

std::string driveIdentity(char16_t, bool) { return {}; }
std::u16string imageDriveLetters() { return {}; }
