// The drive list over the POSIX drive map, with providers standing in for
// volumes of chosen file systems.
#include "engine/indexing/drive_list.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <string>

#include "base/utf_text.h"
#include "include/kestrion.h"
#include "platform/volume.h"
#include "tests/support/cache_folder.h"
#include "tests/support/temp_tree.h"

namespace {

// Keeps a provider registered for one drive letter during its own lifetime and counts how often
// the volume behind it is opened. A test can so give a mapped folder any file system name.
struct CountingProvider {
    // Shared rather than a plain member: the lambda below holds its own reference, so the counter
    // outlives this object if the provider does.
    std::shared_ptr<std::atomic<int>> opens = std::make_shared<std::atomic<int>>(0);
    std::shared_ptr<VolumeProvider> provider = std::make_shared<VolumeProvider>();

    CountingProvider(char16_t letter, std::u16string fileSystem) : letter_(letter) {
        provider->fileSystem = std::move(fileSystem);
        // Zero means the volume opened: drive N below is expected to report canOpenVolume true
        // from it.
        provider->open = [opens = opens] {
            ++*opens;
            return 0u;
        };
        installVolumeProvider(letter, provider);
    }
    ~CountingProvider() { removeVolumeProvider(letter_); }

private:
    char16_t letter_;
};

TEST(DriveList, JsonOfMappedDrivesOfEachKind) {
    TempTree tree(u'F');
    ScopedEnvironment environment;
    const std::string folder = tree.nativePath().string();
    // F and N share one folder, so only their providers can make them differ. M points at a folder
    // that does not exist and gets no provider, which gives "no-root" and an empty file system.
    environment.set(u"KESTRION_DRIVES", utf8ToWide("F=" + folder + ";N=" + folder + ";M=/nonexistent/kestrion"));
    CountingProvider fat(u'F', u"FAT32");
    CountingProvider ntfs(u'N', u"ntfs");

    char* json = zent_list_drives_json();
    ASSERT_NE(json, nullptr);
    const std::string text = json;
    zent_free_string(json);
    // Entries are expected in letter order F, M, N although the variable names F, N, M; the
    // indexes 0 and 2 rely on that. The drive type is taken from listDrives() because it is not
    // fixed by this test.
    const std::string expected = std::string("[") +
        "{\"letter\":\"F\",\"path\":\"F:\\\\\",\"filesystem\":\"FAT32\",\"driveType\":\"" +
        wideToUtf8(listDrives()[0].driveType) + "\",\"isNtfs\":false,\"canOpenVolume\":false}," +
        "{\"letter\":\"M\",\"path\":\"M:\\\\\",\"filesystem\":\"\",\"driveType\":\"no-root\",\"isNtfs\":false,"
        "\"canOpenVolume\":false}," +
        "{\"letter\":\"N\",\"path\":\"N:\\\\\",\"filesystem\":\"ntfs\",\"driveType\":\"" +
        wideToUtf8(listDrives()[2].driveType) + "\",\"isNtfs\":true,\"canOpenVolume\":true}]";
    EXPECT_EQ(text, expected);
    EXPECT_EQ(*fat.opens, 0) << "a FAT32 volume is never opened";
    // Only a lower bound, as the listDrives() calls above may open the volume again.
    EXPECT_GE(*ntfs.opens, 1);
}

TEST(DriveList, EmptyMapStillListsTheDefaultDrive) {
    ScopedEnvironment environment;
    environment.set(u"KESTRION_DRIVES", std::nullopt);
    const std::vector<DriveInfo> drives = listDrives();
    ASSERT_EQ(drives.size(), 1u);
    EXPECT_EQ(drives[0].letter, u"C");
    EXPECT_EQ(drives[0].path, u"C:\\");
}

}  // namespace
