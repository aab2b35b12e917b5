// The Win32 error codes that the engine sees on every platform (the POSIX
// backend maps errno to the nearest of them), by the names Windows gives them.
#pragma once

#include <cstdint>

namespace win32_error {

inline constexpr uint32_t success = 0;                // ERROR_SUCCESS
inline constexpr uint32_t invalidFunction = 1;        // ERROR_INVALID_FUNCTION
inline constexpr uint32_t fileNotFound = 2;           // ERROR_FILE_NOT_FOUND
inline constexpr uint32_t pathNotFound = 3;           // ERROR_PATH_NOT_FOUND
inline constexpr uint32_t tooManyOpenFiles = 4;       // ERROR_TOO_MANY_OPEN_FILES
inline constexpr uint32_t accessDenied = 5;           // ERROR_ACCESS_DENIED
inline constexpr uint32_t invalidHandle = 6;          // ERROR_INVALID_HANDLE
inline constexpr uint32_t notEnoughMemory = 8;        // ERROR_NOT_ENOUGH_MEMORY
inline constexpr uint32_t notSameDevice = 17;         // ERROR_NOT_SAME_DEVICE
inline constexpr uint32_t writeProtect = 19;          // ERROR_WRITE_PROTECT
inline constexpr uint32_t generalFailure = 31;        // ERROR_GEN_FAILURE
inline constexpr uint32_t sharingViolation = 32;      // ERROR_SHARING_VIOLATION
inline constexpr uint32_t handleEof = 38;             // ERROR_HANDLE_EOF
inline constexpr uint32_t notSupported = 50;          // ERROR_NOT_SUPPORTED
inline constexpr uint32_t invalidParameter = 87;      // ERROR_INVALID_PARAMETER
inline constexpr uint32_t diskFull = 112;             // ERROR_DISK_FULL
inline constexpr uint32_t invalidName = 123;          // ERROR_INVALID_NAME
inline constexpr uint32_t directoryNotEmpty = 145;    // ERROR_DIR_NOT_EMPTY
inline constexpr uint32_t badPathname = 161;          // ERROR_BAD_PATHNAME
inline constexpr uint32_t alreadyExists = 183;        // ERROR_ALREADY_EXISTS
inline constexpr uint32_t nameTooLong = 206;          // ERROR_FILENAME_EXCED_RANGE
inline constexpr uint32_t notADirectory = 267;        // ERROR_DIRECTORY
inline constexpr uint32_t ioDevice = 1117;            // ERROR_IO_DEVICE
inline constexpr uint32_t journalDeleteInProgress = 1178;  // ERROR_JOURNAL_DELETE_IN_PROGRESS
inline constexpr uint32_t journalNotActive = 1179;    // ERROR_JOURNAL_NOT_ACTIVE
inline constexpr uint32_t journalEntryDeleted = 1181; // ERROR_JOURNAL_ENTRY_DELETED
inline constexpr uint32_t cannotResolveName = 1921;   // ERROR_CANT_RESOLVE_FILENAME

}  // namespace win32_error
