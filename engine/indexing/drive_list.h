// The machine's drives for the all-drives indexing mode and for hosts: each
// drive's letter, root, file system, type, and whether its MFT can be read.
#pragma once

#include <string>
#include <vector>

struct DriveInfo {
    std::u16string letter;
    std::u16string path;
    std::u16string filesystem;  // empty when it cannot be read
    std::u16string driveType;   // "fixed", "removable", ...
    bool isNtfs = false;
    bool canOpenVolume = false;  // only ever tried for NTFS drives
};

std::vector<DriveInfo> listDrives();

// Opens the letter's volume device for reading and closes it at once.
bool canOpenVolume(char16_t letter);

// [{"letter":..,"path":..,"filesystem":..,"driveType":..,"isNtfs":..,"canOpenVolume":..}]
std::string drivesJson(const std::vector<DriveInfo>& drives);
