#include "tests/host/host_drive.h"

#include <windows.h>

#include "tests/support/win32/wine_drive.h"

namespace {

// The folder's own drive would be the whole of C: under Wine, every other
// test program's temp folders included: the walk and its watcher would hold
// their folders open while those programs delete them. A letter of the host
// tests' own stands for the folder alone.
constexpr wchar_t hostLetter = L'H';

}  // namespace

char driveForFolder(const std::filesystem::path& folder) {
    if (!winedrive::mapDrive(hostLetter, std::filesystem::absolute(folder).wstring())) return '?';
    return static_cast<char>(hostLetter);
}

void releaseDrive() { winedrive::unmapDrive(hostLetter); }

char listedDriveOf(const std::filesystem::path& folder) {
    return static_cast<char>(std::towupper(std::filesystem::absolute(folder).wstring()[0]));
}

void useCacheBase(const std::filesystem::path& folder) {
    SetEnvironmentVariableW(L"LOCALAPPDATA", folder.wstring().c_str());
}
