/*
 * Feeds settings to parseDriveSetting and flattens each resulting list to one string, so a single
 * comparison covers letters, folders, image marks and the order of the drives.
 */
#include "base/drive_setting.h"

#include <gtest/gtest.h>

namespace {

// A semicolon closes every drive, so an empty list would give an empty string and could not pass
// for the default C=/;.
std::string described(const std::vector<DriveSetting>& drives) {
    std::string text;
    for (const DriveSetting& drive : drives) {
        text += static_cast<char>(drive.letter);
        text += drive.ntfsImage ? "=ntfs:" : "=";
        text += drive.folder + ";";
    }
    return text;
}

TEST(DriveSetting, PairsAsTheSeamAndTheHostReadThem) {
    const struct {
        const char* setting;
        const char* drives;
    } cases[] = {
        {"", "C=/;"},
        {"d=/mnt/data//", "D=/mnt/data;"},
        {"C=/;D=/mnt/data", "C=/;D=/mnt/data;"},
        {"D=/a;C=/;d=/b", "C=/;D=/b;"},  // the later pair wins and goes last
        {"N=ntfs:/images/disk.img", "N=ntfs:/images/disk.img;"},
        {"C=relative;7=/x;DD=/y;=/z;E=;E", "C=/;"},  // nothing usable: the default
        {"C=/;;D=/d;", "C=/;D=/d;"},
        {"N=ntfs:relative;F=/f", "F=/f;"},
        {"\xCE\xB1=/x;G=/", "G=/;"},
    };
    for (const auto& c : cases) EXPECT_EQ(described(parseDriveSetting(c.setting)), c.drives) << c.setting;
}

}  // namespace
