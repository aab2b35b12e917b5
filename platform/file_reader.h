// Reading files through the platform: open one file for reading with an
// access-pattern hint, read at an offset or from the current position, ask its
// size and identity, close. The file stays shared for reading, writing and
// deleting, so a scan never stands in the way of other programs.
//
// Only a regular file named by a plain drive path opens, reached through the
// handle walk (handle_walk.h): no component is followed when it is a link,
// the last one not when it is any reparse point, and a path with "." or ".."
// parts is refused, so a reader never leaves the drive its row names, even
// when a folder on the way is swapped for a link while it opens.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "platform/handle_walk.h"

enum class ReadPattern { randomAccess, sequential };

// A drive root ("C:\" or "C:/") followed by parts none of which is "." or "..".
bool isPlainDrivePath(std::u16string_view path);

// Lets a test stand in for a slow disk: called with the path at the start of
// every open; null (the default) removes it.
using ReaderOpenHook = void (*)(std::u16string_view path);
void setReaderOpenHookForTesting(ReaderOpenHook hook);
void runReaderOpenHook(std::u16string_view path);

// Lets a test count what is read: called with the byte count of every read
// that succeeded; null (the default) removes it.
using ReaderReadHook = void (*)(size_t bytes);
void setReaderReadHookForTesting(ReaderReadHook hook);
void runReaderReadHook(size_t bytes);

class FileReader {
public:
    FileReader() = default;
    ~FileReader() { close(); }
    FileReader(const FileReader&) = delete;
    FileReader& operator=(const FileReader&) = delete;

    // False (with lastSystemError set) when the path cannot be opened, is not
    // a plain drive path, is a link or reparse point, or is not a regular file.
    bool open(std::u16string_view path, ReadPattern pattern);
    // Both fill the whole count unless the file ends first; a short count
    // therefore means end of file. False on a read error.
    bool readAt(uint64_t offset, void* buffer, size_t count, size_t& bytesRead);
    bool read(void* buffer, size_t count, size_t& bytesRead);
    bool size(uint64_t& bytes) const;
    bool identity(FileIdentity& identity) const;
    void close();
    bool isOpen() const { return handle_ != closedHandle; }

private:
    static constexpr intptr_t closedHandle = -1;
    intptr_t handle_ = closedHandle;  // a descriptor, or a HANDLE
};
