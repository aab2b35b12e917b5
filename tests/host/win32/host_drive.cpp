#include "tests/host/host_drive.h"

#include <windows.h>

#include <string>

bool mapHostDrive(char letter, const std::filesystem::path& folder) {
    const std::wstring device = {static_cast<wchar_t>(letter), L':'};
    return DefineDosDeviceW(0, device.c_str(), folder.wstring().c_str()) != 0;
}

void unmapHostDrive(char letter) {
    const std::wstring device = {static_cast<wchar_t>(letter), L':'};
    DefineDosDeviceW(DDD_REMOVE_DEFINITION, device.c_str(), nullptr);
}

void useCacheBase(const std::filesystem::path& folder) {
    SetEnvironmentVariableW(L"LOCALAPPDATA", folder.wstring().c_str());
}
