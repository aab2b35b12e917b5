/*
 * Opens folders and items relative to the open handle of the folder above them, so that a link met
 * below the drive root is refused instead of followed. The shared loop opens the root by path,
 * then takes one part at a time, and returns the last folder alone or also keeps the folders above
 * it open for the caller. Opens below the root go through a single NtCreateFile wrapper, and one
 * pair of helpers decides what counts as a link. Failures travel in the thread's last error, so
 * cleanup on a failing path has to preserve it.
 */
#include "platform/handle_walk.h"

#include <windows.h>
#include <winternl.h>

#include "platform/win32/relative_open.h"

namespace {

using NtCreateFileCall = NTSTATUS(NTAPI*)(PHANDLE, ACCESS_MASK, POBJECT_ATTRIBUTES, PIO_STATUS_BLOCK, PLARGE_INTEGER,
                                          ULONG, ULONG, ULONG, ULONG, PVOID, ULONG);
using StatusToErrorCall = ULONG(NTAPI*)(NTSTATUS);

struct NtCalls {
    NtCreateFileCall createFile = nullptr;
    StatusToErrorCall statusToError = nullptr;
};

// From ntdll at first use: a host may load the engine without binding its
// imports beyond kernel32's.
const NtCalls& ntCalls() {
    // The lookup runs once and its result is kept, a failed one included; openRelative then
    // reports ERROR_NOT_SUPPORTED.
    static const NtCalls calls = [] {
        NtCalls found;
        if (const HMODULE ntdll = GetModuleHandleW(L"ntdll.dll")) {
            found.createFile = reinterpret_cast<NtCreateFileCall>(
                reinterpret_cast<void*>(GetProcAddress(ntdll, "NtCreateFile")));
            found.statusToError = reinterpret_cast<StatusToErrorCall>(
                reinterpret_cast<void*>(GetProcAddress(ntdll, "RtlNtStatusToDosError")));
        }
        return found;
    }();
    return calls;
}

constexpr DWORD shareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;
// SYNCHRONIZE is required by FILE_SYNCHRONOUS_IO_NONALERT in the options; without it NtCreateFile
// rejects the call.
constexpr DWORD folderAccess = FILE_LIST_DIRECTORY | FILE_TRAVERSE | FILE_READ_ATTRIBUTES | SYNCHRONIZE;
constexpr ULONG folderOptions =
    FILE_DIRECTORY_FILE | FILE_OPEN_REPARSE_POINT | FILE_SYNCHRONOUS_IO_NONALERT | FILE_OPEN_FOR_BACKUP_INTENT;

// One part of the walk: the folder below, or the reason it is none. A link
// in the way is 1921 and a file 3, as on POSIX.
HANDLE openPart(HANDLE folder, std::u16string_view part, DWORD share) {
    HANDLE next = openRelative(folder, part, folderAccess, share, folderOptions);
    if (next == INVALID_HANDLE_VALUE) {
        const DWORD code = GetLastError();
        // ERROR_DIRECTORY is what FILE_DIRECTORY_FILE yields for an item that is not a folder.
        // Other codes, such as 2 for a missing name, go back unchanged.
        if (code != ERROR_DIRECTORY) return next;
        // Not a folder: a file link says so, any other file is no folder.
        const HANDLE item = openRelative(folder, part, FILE_READ_ATTRIBUTES | SYNCHRONIZE, shareAll,
                                         FILE_OPEN_REPARSE_POINT | FILE_SYNCHRONOUS_IO_NONALERT);
        // If the second open fails too, the item counts as no link and the caller gets 3.
        const bool link = item != INVALID_HANDLE_VALUE && isLinkTag(attributeTag(item));
        if (item != INVALID_HANDLE_VALUE) CloseHandle(item);
        SetLastError(link ? ERROR_CANT_RESOLVE_FILENAME : ERROR_PATH_NOT_FOUND);
        return INVALID_HANDLE_VALUE;
    }
    // FILE_OPEN_REPARSE_POINT lets a junction or folder link open as itself, so it succeeds above
    // and has to be turned away here.
    if (isLinkTag(attributeTag(next))) {
        CloseHandle(next);
        SetLastError(ERROR_CANT_RESOLVE_FILENAME);
        return INVALID_HANDLE_VALUE;
    }
    return next;
}

// Walks to folder; with pins, keeps every folder on the way open there.
bool walk(std::u16string_view folder, DWORD share, FolderHandle& last, std::vector<FolderHandle>* pins) {
    last.reset();
    std::vector<std::u16string_view> parts;
    if (!splitBeneathRoot(folder, parts)) {
        SetLastError(ERROR_PATH_NOT_FOUND);
        return false;
    }
    // folder[0] may be read only because splitBeneathRoot has accepted the path. For drive C this
    // is C:\, the one open by full path.
    const wchar_t root[] = {static_cast<wchar_t>(folder[0]), L':', L'\\', L'\0'};
    FolderHandle current(reinterpret_cast<intptr_t>(CreateFileW(root, folderAccess, share, nullptr, OPEN_EXISTING,
                                                                 FILE_FLAG_BACKUP_SEMANTICS, nullptr)));
    if (!current.isOpen()) return false;
    for (std::u16string_view part : parts) {
        FolderHandle next(reinterpret_cast<intptr_t>(openPart(reinterpret_cast<HANDLE>(current.native()), part, share)));
        if (!next.isOpen()) {
            // Clearing the pins can change the last error, so the code is saved first and set
            // again after.
            const DWORD code = GetLastError();
            if (pins != nullptr) pins->clear();
            SetLastError(code);
            return false;
        }
        // Pins run from the root downwards. With parts a and b they end as the root and a, while b
        // goes to last; with no parts they stay empty.
        if (pins != nullptr) pins->push_back(std::move(current));
        current = std::move(next);
    }
    last = std::move(current);
    return true;
}

}  // namespace

HANDLE openRelative(HANDLE folder, std::u16string_view name, DWORD access, DWORD share, ULONG options) {
    const NtCalls& calls = ntCalls();
    // UNICODE_STRING counts bytes in 16 bits: 32767 units make 65534 bytes, which fits, but 32768
    // would wrap to 0.
    if (calls.createFile == nullptr || name.empty() || name.size() > 32767) {
        SetLastError(calls.createFile == nullptr ? ERROR_NOT_SUPPORTED : ERROR_INVALID_NAME);
        return INVALID_HANDLE_VALUE;
    }
    UNICODE_STRING text{};
    text.Buffer = const_cast<PWSTR>(reinterpret_cast<const wchar_t*>(name.data()));
    text.Length = static_cast<USHORT>(name.size() * sizeof(wchar_t));
    text.MaximumLength = text.Length;
    OBJECT_ATTRIBUTES attributes{};
    // OBJ_CASE_INSENSITIVE: the name as the Win32 calls would match it.
    InitializeObjectAttributes(&attributes, &text, OBJ_CASE_INSENSITIVE, folder, nullptr);
    IO_STATUS_BLOCK status{};
    HANDLE item = INVALID_HANDLE_VALUE;
    const NTSTATUS result = calls.createFile(&item, access, &attributes, &status, nullptr, 0, share, FILE_OPEN, options,
                                             nullptr, 0);
    // Negative values are warnings and errors. They become Win32 codes because callers such as
    // openPart compare GetLastError with those.
    if (result < 0) {
        SetLastError(calls.statusToError != nullptr ? calls.statusToError(result) : ERROR_ACCESS_DENIED);
        return INVALID_HANDLE_VALUE;
    }
    return item;
}

FILE_ATTRIBUTE_TAG_INFO attributeTag(HANDLE item) {
    FILE_ATTRIBUTE_TAG_INFO tag{};
    if (!GetFileInformationByHandleEx(item, FileAttributeTagInfo, &tag, sizeof tag)) {
        BY_HANDLE_FILE_INFORMATION seen{};
        // If both queries fail, only the reparse bit is set and isLinkTag answers true. If this
        // one succeeds, its reparse bit decides, whatever the tag says.
        tag.FileAttributes = GetFileInformationByHandle(item, &seen) ? seen.dwFileAttributes : FILE_ATTRIBUTE_REPARSE_POINT;
        tag.ReparseTag = IO_REPARSE_TAG_SYMLINK;
    }
    return tag;
}

bool isLinkTag(const FILE_ATTRIBUTE_TAG_INFO& tag) {
    return (tag.FileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0 && IsReparseTagNameSurrogate(tag.ReparseTag);
}

bool pinFoldersOf(std::u16string_view path, std::vector<FolderHandle>& pins, std::u16string& name) {
    pins.clear();
    std::u16string_view folder;
    if (!splitParent(path, folder, name)) {
        SetLastError(ERROR_PATH_NOT_FOUND);
        return false;
    }
    FolderHandle last;
    // Leaving out FILE_SHARE_DELETE is what pins the folders. It also makes the walk fail where
    // someone already holds one open with delete access.
    if (!walk(folder, FILE_SHARE_READ | FILE_SHARE_WRITE, last, &pins)) return false;
    // The parent goes in last, so on success pins is never empty and pins.back() is the folder to
    // open name in.
    pins.push_back(std::move(last));
    return true;
}

// Takes over the new handle after closing the one held; the value closed marks that there is none
// to close.
void FolderHandle::reset(intptr_t handle) {
    if (handle_ != closed) CloseHandle(reinterpret_cast<HANDLE>(handle_));
    handle_ = handle;
}

void setPerComponentWalkForTesting(bool) {}

// The cache is not used here: the root is opened anew on each call. Full sharing means the folders
// can still be renamed or deleted by others.
bool openFolderBeneath(std::u16string_view folder, FolderHandle& handle, DriveRootCache*) {
    return walk(folder, shareAll, handle, nullptr);
}

bool lookAtItem(const FolderHandle& parent, std::u16string_view name, ItemLook& look) {
    const HANDLE item = openRelative(reinterpret_cast<HANDLE>(parent.native()), name, FILE_READ_ATTRIBUTES | SYNCHRONIZE,
                                     shareAll,
                                     FILE_OPEN_REPARSE_POINT | FILE_SYNCHRONOUS_IO_NONALERT | FILE_OPEN_FOR_BACKUP_INTENT);
    if (item == INVALID_HANDLE_VALUE) return false;
    const FILE_ATTRIBUTE_TAG_INFO tag = attributeTag(item);
    BY_HANDLE_FILE_INFORMATION information{};
    const bool known = GetFileInformationByHandle(item, &information);
    // Read before CloseHandle, which may change it; it has meaning only when known is false.
    const DWORD code = GetLastError();
    CloseHandle(item);
    if (!known) {
        SetLastError(code);
        return false;
    }
    // A junction or folder link has both isDirectory and isLink set, so callers have to test
    // isLink as well.
    look.isDirectory = (tag.FileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
    look.isLink = isLinkTag(tag);
    // The cast comes before the shift because a 32-bit value cannot be shifted by 32. High 1 and
    // low 5 give 0x100000005.
    look.identity = {information.dwVolumeSerialNumber,
                     (static_cast<uint64_t>(information.nFileIndexHigh) << 32) | information.nFileIndexLow};
    return true;
}
