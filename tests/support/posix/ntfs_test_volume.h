// Real NTFS volumes for tests, made by Debian's ntfs-3g: mkntfs formats an
// image file, the ntfs-3g driver mounts it (FUSE, as root) so a test can build
// any tree with ordinary file calls, and lists it back read-only as the
// driver sees it.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

class NtfsTestVolume {
public:
    // Empty when images can be made and mounted here; otherwise why not.
    static std::string unavailableReason();

    NtfsTestVolume(uint64_t megabytes, uint32_t clusterSize);
    ~NtfsTestVolume();
    NtfsTestVolume(const NtfsTestVolume&) = delete;
    NtfsTestVolume& operator=(const NtfsTestVolume&) = delete;

    // Mounted read-write from construction until unmount().
    const std::filesystem::path& mountPoint() const { return mountPoint_; }
    const std::filesystem::path& image() const { return image_; }
    bool mounted() const { return mounted_; }
    void unmount();

    struct Listed {
        uint64_t mftNumber;
        std::string path;  // below the root, '/' separated
        bool isDirectory;
        uint64_t size;
        int64_t createdUnix;
        int64_t modifiedUnix;
    };
    // Mounts read-only, lists every entry through the driver, unmounts.
    std::vector<Listed> listThroughDriver();

private:
    std::filesystem::path folder_;
    std::filesystem::path image_;
    std::filesystem::path mountPoint_;
    bool mounted_ = false;
};

// Maps a letter to an NTFS image (KESTRION_DRIVES's N=ntfs:/path form) while
// it lives, keeping the other mappings.
class ScopedNtfsDrive {
public:
    ScopedNtfsDrive(char16_t letter, const std::filesystem::path& image);
    ~ScopedNtfsDrive();
    ScopedNtfsDrive(const ScopedNtfsDrive&) = delete;
    ScopedNtfsDrive& operator=(const ScopedNtfsDrive&) = delete;

private:
    std::string previous_;
    bool hadPrevious_ = false;
};
