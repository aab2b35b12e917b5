#include "platform/item_removal.h"

#include <windows.h>
#include <shellapi.h>

#include <string>

RemovalResult removeItem(std::u16string_view path, bool toRecycleBin) {
    // A list of one name: the path, then two NULs.
    std::wstring source(path.begin(), path.end());
    source.push_back(L'\0');
    source.push_back(L'\0');
    SHFILEOPSTRUCTW operation{};
    operation.hwnd = nullptr;
    operation.wFunc = FO_DELETE;
    operation.pFrom = source.c_str();
    operation.pTo = nullptr;
    operation.fFlags = FOF_SILENT | FOF_NOCONFIRMATION | FOF_NOERRORUI;
    if (toRecycleBin) operation.fFlags |= FOF_ALLOWUNDO;
    RemovalResult result;
    result.code = static_cast<uint32_t>(SHFileOperationW(&operation));
    result.aborted = result.code == 0 && operation.fAnyOperationsAborted;
    return result;
}
