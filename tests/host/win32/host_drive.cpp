#include "tests/host/host_drive.h"

#include <windows.h>

#include <cwctype>

char driveForFolder(const std::filesystem::path& folder) {
    return static_cast<char>(std::towupper(std::filesystem::absolute(folder).wstring()[0]));
}

void releaseDrive() {}

void useCacheBase(const std::filesystem::path& folder) {
    SetEnvironmentVariableW(L"LOCALAPPDATA", folder.wstring().c_str());
}
