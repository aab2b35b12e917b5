// The machine's drives through the platform: their root paths in the order
// the system lists them, each drive's type code and file system name.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// Root paths ("C:\"), alphabetical; empty when the system lists none.
std::vector<std::u16string> logicalDriveRoots();

// GetDriveTypeW's codes: 0 unknown, 1 no root folder, 2 removable, 3 fixed,
// 4 remote, 5 CD-ROM, 6 RAM disk.
uint32_t driveTypeOf(const std::u16string& root);

// The file system name in the system's own case (NTFS, FAT32, ext4); false
// when it cannot be read (no medium, no access). A volume provider installed
// for the letter answers with its own name.
bool fileSystemOf(const std::u16string& root, std::u16string& name);

// What a drive letter stands for beyond the letter, so that a cache built for
// one drive is never taken for another: empty on Windows, where a letter is
// its volume; on POSIX the folder the letter is mapped to (every mapping, for
// all drives).
std::string driveIdentity(char16_t letter, bool allDrives);

// Letters mapped to an NTFS image or block device, read only through its MFT
// (POSIX drive map, N=ntfs:/path); none on Windows.
std::u16string imageDriveLetters();
