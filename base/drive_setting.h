// The text of KESTRION_DRIVES, which maps drive letters to folders on Linux
// (LETTER=FOLDER pairs separated by ';', as a DOS-device table does on
// Windows). The platform seam and the command-line host read the same pairs.
#pragma once

#include <string>
#include <string_view>
#include <vector>

struct DriveSetting {
    char16_t letter;     // upper case
    std::string folder;  // absolute, as written, without a trailing slash except for "/"
    // N=ntfs:/path maps the letter to an NTFS image file or block device
    // (folder holds its path).
    bool ntfsImage = false;
};

// Letters are upper-cased and later pairs for the same letter win; a pair
// without a letter, an '=' second or an absolute folder is passed over; an
// empty setting (or one with no usable pair) means C=/.
std::vector<DriveSetting> parseDriveSetting(std::string_view setting);
