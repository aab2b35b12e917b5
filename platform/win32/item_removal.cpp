#include "platform/item_removal.h"

#include <windows.h>
#include <shellapi.h>

#include <string>

#include "platform/native_path.h"

namespace {

// The shell and DeleteFileW refuse read-only items, which a delete by the
// shell would have removed; clear the attribute and try once more.
template <typename Remove>
uint32_t removeAllowingReadOnly(const NativePath& native, Remove remove) {
    if (remove(native.c_str())) return 0;
    uint32_t code = GetLastError();
    const DWORD attributes = GetFileAttributesW(native.c_str());
    if (code == ERROR_ACCESS_DENIED && attributes != INVALID_FILE_ATTRIBUTES &&
        (attributes & FILE_ATTRIBUTE_READONLY) != 0 &&
        SetFileAttributesW(native.c_str(), attributes & ~FILE_ATTRIBUTE_READONLY)) {
        if (remove(native.c_str())) return 0;
        code = GetLastError();
        SetFileAttributesW(native.c_str(), attributes);
    }
    return code;
}

}  // namespace

RemovalResult moveToRecycleBin(std::u16string_view path) {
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
    return result;
}

uint32_t removeFileOrLink(std::u16string_view path, bool directoryLink) {
    const NativePath native = toNativePath(path);
    // RemoveDirectoryW on a junction or directory link removes the link and
    // leaves its target as it is.
    if (directoryLink) return removeAllowingReadOnly(native, RemoveDirectoryW);
    return removeAllowingReadOnly(native, DeleteFileW);
}

uint32_t removeEmptyFolder(std::u16string_view path) {
    return removeAllowingReadOnly(toNativePath(path), RemoveDirectoryW);
}
