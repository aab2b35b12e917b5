#include "platform/system_errors.h"

#include <cerrno>
#include <cstring>

#include "engine/core/text.h"
#include "platform/posix/errno_codes.h"

namespace {

uint32_t& threadError() {
    thread_local uint32_t code = 0;
    return code;
}

}  // namespace

uint32_t win32CodeFromErrno(int error) {
    switch (error) {
        case 0: return 0;
        case ENOENT: return 2;
        case ENOTDIR: return 3;
        case EMFILE: case ENFILE: return 4;
        case EACCES: case EPERM: case EROFS: case EISDIR: return 5;
        case EBADF: return 6;
        case ENOMEM: return 8;
        case EBUSY: case ETXTBSY: return 32;
        case EXDEV: return 17;
        case EEXIST: return 183;
        case EINVAL: return 87;
        case ENOSPC: return 112;
        case ENAMETOOLONG: return 206;
        case ENOTEMPTY: return 145;
        case ELOOP: return 1921;
        case EIO: return 1117;
        case ENOTSUP: return 50;
        default: return 31;
    }
}

void rememberSystemError(uint32_t code) { threadError() = code; }
void rememberErrno(int error) { rememberSystemError(win32CodeFromErrno(error)); }
uint32_t lastSystemError() { return threadError(); }

std::u16string systemErrorMessage(uint32_t code) {
    // The texts Windows gives for the codes this backend produces.
    const char* text = nullptr;
    switch (code) {
        case 0: text = "The operation completed successfully."; break;
        case 2: text = "The system cannot find the file specified."; break;
        case 3: text = "The system cannot find the path specified."; break;
        case 4: text = "The system cannot open the file."; break;
        case 5: text = "Access is denied."; break;
        case 6: text = "The handle is invalid."; break;
        case 8: text = "Not enough memory resources are available to process this command."; break;
        case 17: text = "The system cannot move the file to a different disk drive."; break;
        case 31: text = "A device attached to the system is not functioning."; break;
        case 32: text = "The process cannot access the file because it is being used by another process."; break;
        case 38: text = "Reached the end of the file."; break;
        case 50: text = "The request is not supported."; break;
        case 87: text = "The parameter is incorrect."; break;
        case 112: text = "There is not enough space on the disk."; break;
        case 123: text = "The filename, directory name, or volume label syntax is incorrect."; break;
        case 145: text = "The directory is not empty."; break;
        case 183: text = "Cannot create a file when that file already exists."; break;
        case 206: text = "The filename or extension is too long."; break;
        case 267: text = "The directory name is invalid."; break;
        case 1117: text = "The request could not be performed because of an I/O device error."; break;
        case 1178: text = "The volume change journal is being deleted."; break;
        case 1179: text = "The volume change journal is not active."; break;
        case 1181: text = "The journal entry has been deleted from the journal."; break;
        case 1921: text = "The name of the file cannot be resolved by the system."; break;
        default: return {};
    }
    return utf8ToWide(text);
}
