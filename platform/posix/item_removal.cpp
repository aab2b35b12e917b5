#include "platform/item_removal.h"

#include <gio/gio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "base/win32_errors.h"
#include "platform/native_path.h"
#include "platform/posix/errno_codes.h"

namespace {

uint32_t win32CodeFromGio(const GError* error) {
    if (error == nullptr || error->domain != G_IO_ERROR) return win32_error::generalFailure;
    switch (error->code) {
        case G_IO_ERROR_NOT_FOUND: return win32_error::fileNotFound;
        case G_IO_ERROR_PERMISSION_DENIED: return win32_error::accessDenied;
        case G_IO_ERROR_BUSY: return win32_error::sharingViolation;
        case G_IO_ERROR_NO_SPACE: return win32_error::diskFull;
        case G_IO_ERROR_NOT_SUPPORTED: return win32_error::notSupported;  // no trash can for this file system
        case G_IO_ERROR_FILENAME_TOO_LONG: return win32_error::nameTooLong;
        case G_IO_ERROR_READ_ONLY: return win32_error::writeProtect;
        default: return win32_error::generalFailure;
    }
}

}  // namespace

RemovalResult moveToRecycleBin(std::u16string_view path) {
    const NativePath native = toNativePath(path);
    if (native.empty()) return RemovalResult{win32_error::pathNotFound, false};
    RemovalResult result;
    // GIO renames the item into the trash: a link goes as itself.
    GFile* file = g_file_new_for_path(native.c_str());
    GError* error = nullptr;
    if (!g_file_trash(file, nullptr, &error)) {
        if (error != nullptr && g_error_matches(error, G_IO_ERROR, G_IO_ERROR_CANCELLED)) result.aborted = true;
        else result.code = win32CodeFromGio(error);
        if (error != nullptr) g_error_free(error);
    }
    g_object_unref(file);
    return result;
}

uint32_t removeFileOrLink(std::u16string_view path, bool) {
    const NativePath native = toNativePath(path);
    if (native.empty()) return win32_error::pathNotFound;
    // unlink never follows a link and refuses folders.
    return ::unlink(native.c_str()) == 0 ? 0 : win32CodeFromErrno(errno);
}

uint32_t removeEmptyFolder(std::u16string_view path) {
    const NativePath native = toNativePath(path);
    if (native.empty()) return win32_error::pathNotFound;
    // rmdir refuses a link (ENOTDIR), so a folder swapped for one is kept.
    return ::rmdir(native.c_str()) == 0 ? 0 : win32CodeFromErrno(errno);
}
