/*
 * Opens a drive's volume for raw reads, sends it journal and file table requests, and finds the
 * reference number of its root folder. The open, control and read calls return 0 or a Win32 error
 * code, and the last two also report the bytes transferred. The caller owns the handle it gets and
 * has to close it with closeNativeVolume.
 */
#include <windows.h>
#include <winioctl.h>

#include "platform/native_volume.h"

// mingw-w64 names the version-0 structures without their suffix.
static_assert(sizeof(USN_JOURNAL_DATA) == usnJournalDataSize);
static_assert(sizeof(CREATE_USN_JOURNAL_DATA) == createUsnJournalDataSize);
static_assert(sizeof(MFT_ENUM_DATA) == mftEnumDataSize);
static_assert(sizeof(READ_USN_JOURNAL_DATA) == readUsnJournalDataSize);

uint32_t openNativeVolume(char16_t letter, void*& handle) {
    // For C this spells \\.\C: with no final backslash, which would name the root folder instead
    // of the volume.
    const wchar_t path[] = {L'\\', L'\\', L'.', L'\\', static_cast<wchar_t>(letter), L':', 0};
    HANDLE volume = CreateFileW(path, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (volume == INVALID_HANDLE_VALUE) return GetLastError();
    handle = volume;
    return 0;
}

void closeNativeVolume(void* handle) { CloseHandle(static_cast<HANDLE>(handle)); }

RootQuery readNativeRootReference(char16_t letter, uint64_t& rootReference) {
    const wchar_t path[] = {static_cast<wchar_t>(letter), L':', L'\\', 0};
    // FILE_FLAG_BACKUP_SEMANTICS is needed for CreateFileW to open a folder at all.
    HANDLE root = CreateFileW(path, FILE_READ_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                              nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (root == INVALID_HANDLE_VALUE) return RootQuery::openFailed;
    BY_HANDLE_FILE_INFORMATION information{};
    const BOOL read = GetFileInformationByHandle(root, &information);
    CloseHandle(root);
    if (!read) return RootQuery::infoFailed;
    rootReference = (static_cast<uint64_t>(information.nFileIndexHigh) << 32) | information.nFileIndexLow;
    return RootQuery::ok;
}

uint32_t nativeVolumeControl(void* handle, VolumeControl control, const void* input, uint32_t inputSize,
                             void* output, uint32_t outputSize, uint32_t& returned) {
    DWORD code = 0;
    switch (control) {
        case VolumeControl::queryJournal: code = FSCTL_QUERY_USN_JOURNAL; break;
        case VolumeControl::createJournal: code = FSCTL_CREATE_USN_JOURNAL; break;
        case VolumeControl::enumData: code = FSCTL_ENUM_USN_DATA; break;
        case VolumeControl::readJournal: code = FSCTL_READ_USN_JOURNAL; break;
    }
    DWORD bytes = 0;
    const BOOL done = DeviceIoControl(static_cast<HANDLE>(handle), code, const_cast<void*>(input), inputSize, output,
                                      outputSize, &bytes, nullptr);
    // Set on failure too, since a request can fail after filling part of the output.
    returned = bytes;
    return done ? 0 : GetLastError();
}

uint32_t nativeVolumeRead(void* handle, uint64_t offset, void* output, uint32_t size, uint32_t& returned) {
    // The handle is synchronous, so the structure only carries the start position. Offset
    // 0x123456789 splits into Offset 0x23456789 and OffsetHigh 1.
    OVERLAPPED at{};
    at.Offset = static_cast<DWORD>(offset);
    at.OffsetHigh = static_cast<DWORD>(offset >> 32);
    DWORD bytes = 0;
    const BOOL done = ReadFile(static_cast<HANDLE>(handle), output, size, &bytes, &at);
    returned = bytes;
    return done ? 0 : GetLastError();
}

bool nativeVolumesAreImages() { return false; }
