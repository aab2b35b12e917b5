#include "platform/item_removal.h"

#include <windows.h>
#include <shellapi.h>
#include <winternl.h>

#include <string>
#include <vector>

#include "platform/win32/relative_open.h"

namespace {

constexpr DWORD shareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;
constexpr ULONG itemOptions = FILE_OPEN_REPARSE_POINT | FILE_SYNCHRONOUS_IO_NONALERT | FILE_OPEN_FOR_BACKUP_INTENT;

// FileDispositionInfoEx and its flags, newer than the headers' target version.
constexpr auto dispositionInfoEx = static_cast<FILE_INFO_BY_HANDLE_CLASS>(21);
constexpr DWORD dispositionDelete = 0x1;
constexpr DWORD dispositionPosixSemantics = 0x2;
constexpr DWORD dispositionIgnoreReadOnly = 0x10;

HANDLE asHandle(const FolderHandle& folder) { return reinterpret_cast<HANDLE>(folder.native()); }

// The item inside its verified folder, opened for deleting; write access to
// its attributes where granted, to clear a read-only attribute.
HANDLE openForDelete(std::u16string_view path, ULONG kind) {
    FolderHandle parent;
    std::u16string name;
    if (!openParentBeneath(path, parent, name)) return INVALID_HANDLE_VALUE;
    const DWORD access = DELETE | FILE_READ_ATTRIBUTES | SYNCHRONIZE;
    HANDLE item = openRelative(asHandle(parent), name, access | FILE_WRITE_ATTRIBUTES, shareAll, itemOptions | kind);
    if (item == INVALID_HANDLE_VALUE && GetLastError() == ERROR_ACCESS_DENIED) {
        item = openRelative(asHandle(parent), name, access, shareAll, itemOptions | kind);
    }
    return item;
}

// Deletes through the open handle: POSIX semantics ignoring a read-only
// attribute where the system has them; else the classic disposition, with
// a read-only attribute cleared first (as the shell's delete would) and put
// back if the item stays.
uint32_t deleteByHandle(HANDLE item) {
    DWORD extended = dispositionDelete | dispositionPosixSemantics | dispositionIgnoreReadOnly;
    if (SetFileInformationByHandle(item, dispositionInfoEx, &extended, sizeof extended)) return 0;
    uint32_t code = GetLastError();
    if (code == ERROR_DIR_NOT_EMPTY) return code;
    FILE_DISPOSITION_INFO classic{};
    classic.DeleteFile = TRUE;
    if (SetFileInformationByHandle(item, FileDispositionInfo, &classic, sizeof classic)) return 0;
    code = GetLastError();
    FILE_BASIC_INFO basic{};
    if (code != ERROR_ACCESS_DENIED || !GetFileInformationByHandleEx(item, FileBasicInfo, &basic, sizeof basic) ||
        (basic.FileAttributes & FILE_ATTRIBUTE_READONLY) == 0) {
        return code;
    }
    const DWORD kept = basic.FileAttributes;
    FILE_BASIC_INFO cleared{};  // times 0: unchanged
    cleared.FileAttributes = (kept & ~FILE_ATTRIBUTE_READONLY) != 0 ? kept & ~FILE_ATTRIBUTE_READONLY : FILE_ATTRIBUTE_NORMAL;
    if (!SetFileInformationByHandle(item, FileBasicInfo, &cleared, sizeof cleared)) return code;
    if (SetFileInformationByHandle(item, FileDispositionInfo, &classic, sizeof classic)) return 0;
    code = GetLastError();
    cleared.FileAttributes = kept;
    SetFileInformationByHandle(item, FileBasicInfo, &cleared, sizeof cleared);
    return code;
}

}  // namespace

RemovalResult moveToRecycleBin(std::u16string_view path, const FileIdentity& expected) {
    // The shell takes a path. Every folder on the way stays pinned (open
    // without delete sharing) while it works, so none can be swapped for a
    // link; the item itself must still be the one looked at, and afterwards
    // must no longer be at its name.
    std::vector<FolderHandle> pins;
    std::u16string name;
    if (!pinFoldersOf(path, pins, name)) return RemovalResult{static_cast<uint32_t>(GetLastError()), false};
    const HANDLE item =
        openRelative(asHandle(pins.back()), name, FILE_READ_ATTRIBUTES | SYNCHRONIZE, shareAll, itemOptions);
    if (item == INVALID_HANDLE_VALUE) return RemovalResult{static_cast<uint32_t>(GetLastError()), false};
    BY_HANDLE_FILE_INFORMATION information{};
    const bool same = GetFileInformationByHandle(item, &information) &&
                      FileIdentity{information.dwVolumeSerialNumber,
                                   (static_cast<uint64_t>(information.nFileIndexHigh) << 32) |
                                       information.nFileIndexLow} == expected;
    if (!same) {
        CloseHandle(item);
        return RemovalResult{ERROR_CANT_RESOLVE_FILENAME, false};
    }
    // A list of one name: the path, then two NULs.
    std::wstring source(path.begin(), path.end());
    source.push_back(L'\0');
    source.push_back(L'\0');
    SHFILEOPSTRUCTW operation{};
    operation.hwnd = nullptr;
    operation.wFunc = FO_DELETE;
    operation.pFrom = source.c_str();
    operation.pTo = nullptr;
    operation.fFlags = FOF_SILENT | FOF_NOCONFIRMATION | FOF_NOERRORUI | FOF_ALLOWUNDO;
    RemovalResult result;
    result.code = static_cast<uint32_t>(SHFileOperationW(&operation));
    result.aborted = result.code == 0 && operation.fAnyOperationsAborted;
    CloseHandle(item);
    // Still at its name: the shell moved some other item put there meanwhile.
    ItemLook left;
    if (result.code == 0 && !result.aborted && lookAtItem(pins.back(), name, left) && left.identity == expected) {
        result.code = ERROR_CANT_RESOLVE_FILENAME;
    }
    return result;
}

uint32_t removeFileOrLink(std::u16string_view path, bool directoryLink) {
    // A link that stands for a folder opens as the folder-like item it is,
    // never its target; anything else must not be a folder.
    const HANDLE item = openForDelete(path, directoryLink ? 0 : FILE_NON_DIRECTORY_FILE);
    if (item == INVALID_HANDLE_VALUE) return GetLastError();
    const FILE_ATTRIBUTE_TAG_INFO tag = attributeTag(item);
    uint32_t code = 0;
    if (directoryLink && (tag.FileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0 && !isLinkTag(tag)) {
        code = ERROR_ACCESS_DENIED;  // a real folder has taken the link's place
    } else {
        code = deleteByHandle(item);
    }
    CloseHandle(item);
    return code;
}

uint32_t removeEmptyFolder(std::u16string_view path) {
    const HANDLE item = openForDelete(path, FILE_DIRECTORY_FILE);
    if (item == INVALID_HANDLE_VALUE) return GetLastError();
    // A folder swapped for a junction or link is kept, as a link.
    const uint32_t code = isLinkTag(attributeTag(item)) ? ERROR_CANT_RESOLVE_FILENAME : deleteByHandle(item);
    CloseHandle(item);
    return code;
}
