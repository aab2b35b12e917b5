/*
 * Gives the POSIX code a Windows-style last error: errno values are translated to Win32 codes, the
 * latest code is kept per thread, and a code can be turned into its message text. A failing
 * function stores its code through rememberErrno or rememberSystemError and returns false; its
 * caller then reads lastSystemError on the same thread.
 */
#include "platform/system_errors.h"

#include <cerrno>
#include <cstring>

#include "base/utf_text.h"
#include "base/win32_errors.h"
#include "platform/posix/errno_codes.h"

namespace {

// Hands out a reference so that the setter and the getter share one slot. Each thread has its own,
// starting at 0, so a failure on a worker thread is not visible to another.
uint32_t& threadError() {
    thread_local uint32_t code = 0;
    return code;
}

}  // namespace

// Several errno values share one code, so the errno cannot be recovered from the result. Values
// not listed become generalFailure; 0 stays 0.
uint32_t win32CodeFromErrno(int error) {
    switch (error) {
        case 0: return 0;
        case ENOENT: return win32_error::fileNotFound;
        case ENOTDIR: return win32_error::pathNotFound;
        case EMFILE: case ENFILE: return win32_error::tooManyOpenFiles;
        case EACCES: case EPERM: case EROFS: case EISDIR: return win32_error::accessDenied;
        case EBADF: return win32_error::invalidHandle;
        case ENOMEM: return win32_error::notEnoughMemory;
        case EBUSY: case ETXTBSY: return win32_error::sharingViolation;
        // The trash code catches EXDEV before calling this and reports notSupported instead.
        case EXDEV: return win32_error::notSameDevice;
        case EEXIST: return win32_error::alreadyExists;
        case EINVAL: return win32_error::invalidParameter;
        case ENOSPC: return win32_error::diskFull;
        case ENAMETOOLONG: return win32_error::nameTooLong;
        case ENOTEMPTY: return win32_error::directoryNotEmpty;
        // The handle walk reports ELOOP for a link found where a folder was expected, so a refused
        // link reaches callers as cannotResolveName.
        case ELOOP: return win32_error::cannotResolveName;
        case EIO: return win32_error::ioDevice;
        // On Linux EOPNOTSUPP has the same value, so it is covered here and a case of its own
        // would not compile.
        case ENOTSUP: return win32_error::notSupported;
        default: return win32_error::generalFailure;
    }
}

// Overwrites the earlier code. Successful calls do not reset it, so the value means something only
// right after a failure.
void rememberSystemError(uint32_t code) { threadError() = code; }
void rememberErrno(int error) { rememberSystemError(win32CodeFromErrno(error)); }
uint32_t lastSystemError() { return threadError(); }

std::u16string systemErrorMessage(uint32_t code) {
    // The texts Windows gives for the codes this backend produces.
    const char* text = nullptr;
    // Each nonzero code that win32CodeFromErrno returns has a text here; a code added there needs
    // one too, or its message is empty.
    switch (code) {
        case win32_error::success: text = "The operation completed successfully."; break;
        case win32_error::fileNotFound: text = "The system cannot find the file specified."; break;
        case win32_error::pathNotFound: text = "The system cannot find the path specified."; break;
        case win32_error::tooManyOpenFiles: text = "The system cannot open the file."; break;
        case win32_error::accessDenied: text = "Access is denied."; break;
        case win32_error::invalidHandle: text = "The handle is invalid."; break;
        case win32_error::notEnoughMemory: text = "Not enough memory resources are available to process this command."; break;
        case win32_error::notSameDevice: text = "The system cannot move the file to a different disk drive."; break;
        case win32_error::generalFailure: text = "A device attached to the system is not functioning."; break;
        case win32_error::sharingViolation: text = "The process cannot access the file because it is being used by another process."; break;
        case win32_error::handleEof: text = "Reached the end of the file."; break;
        case win32_error::notSupported: text = "The request is not supported."; break;
        case win32_error::invalidParameter: text = "The parameter is incorrect."; break;
        case win32_error::diskFull: text = "There is not enough space on the disk."; break;
        case win32_error::invalidName: text = "The filename, directory name, or volume label syntax is incorrect."; break;
        case win32_error::directoryNotEmpty: text = "The directory is not empty."; break;
        case win32_error::badPathname: text = "The specified path is invalid."; break;
        case win32_error::alreadyExists: text = "Cannot create a file when that file already exists."; break;
        case win32_error::nameTooLong: text = "The filename or extension is too long."; break;
        case win32_error::notADirectory: text = "The directory name is invalid."; break;
        case win32_error::ioDevice: text = "The request could not be performed because of an I/O device error."; break;
        case win32_error::journalDeleteInProgress: text = "The volume change journal is being deleted."; break;
        case win32_error::journalNotActive: text = "The volume change journal is not active."; break;
        case win32_error::journalEntryDeleted: text = "The journal entry has been deleted from the journal."; break;
        case win32_error::cannotResolveName: text = "The name of the file cannot be resolved by the system."; break;
        // An unknown code gives an empty string and leaves the stored last error alone, so callers
        // can test for empty and show the number instead.
        default: return {};
    }
    return utf8ToWide(text);
}
