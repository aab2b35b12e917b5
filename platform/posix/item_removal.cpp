#include "platform/item_removal.h"

#include <gio/gio.h>

#include <filesystem>
#include <system_error>

#include "platform/native_path.h"
#include "platform/posix/errno_codes.h"

namespace {

uint32_t win32CodeFromGio(const GError* error) {
    if (error == nullptr || error->domain != G_IO_ERROR) return 31;  // ERROR_GEN_FAILURE
    switch (error->code) {
        case G_IO_ERROR_NOT_FOUND: return 2;
        case G_IO_ERROR_PERMISSION_DENIED: return 5;
        case G_IO_ERROR_BUSY: return 32;
        case G_IO_ERROR_NO_SPACE: return 112;
        case G_IO_ERROR_NOT_SUPPORTED: return 50;  // no trash can for this file system
        case G_IO_ERROR_FILENAME_TOO_LONG: return 206;
        case G_IO_ERROR_READ_ONLY: return 19;      // ERROR_WRITE_PROTECT
        default: return 31;
    }
}

RemovalResult moveToTrash(const NativePath& native) {
    RemovalResult result;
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

// A drive root stands for a whole mapped folder (C maps to / by default),
// and "." or ".." would reach past the named item or out of the drive:
// neither is deleted. Windows refuses roots too and resolves dots inside
// the drive.
uint32_t refusal(std::u16string_view path) {
    std::u16string_view rest = path.size() >= 2 && path[1] == u':' ? path.substr(2) : path;
    if (rest.find_first_not_of(u"\\/") == std::u16string_view::npos) return 5;
    while (!rest.empty()) {
        const size_t end = rest.find_first_of(u"\\/");
        const std::u16string_view part = rest.substr(0, end);
        if (part == u"." || part == u"..") return 87;
        rest = end == std::u16string_view::npos ? std::u16string_view() : rest.substr(end + 1);
    }
    return 0;
}

}  // namespace

RemovalResult removeItem(std::u16string_view path, bool toRecycleBin) {
    if (const uint32_t code = refusal(path)) return RemovalResult{code, false};
    const NativePath native = toNativePath(path);
    if (native.empty() || native == "/") return RemovalResult{native.empty() ? 3u : 5u, false};
    if (toRecycleBin) return moveToTrash(native);
    // Links are removed, never followed.
    std::error_code error;
    std::filesystem::remove_all(native, error);
    return RemovalResult{error ? win32CodeFromErrno(error.value()) : 0, false};
}
