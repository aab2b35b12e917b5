// Reading files through the platform: open one file for reading with an
// access-pattern hint, read at an offset or from the current position, ask its
// size, close. The file stays shared for reading, writing and deleting, so a
// scan never stands in the way of other programs.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

enum class ReadPattern { randomAccess, sequential };

class FileReader {
public:
    FileReader() = default;
    ~FileReader() { close(); }
    FileReader(const FileReader&) = delete;
    FileReader& operator=(const FileReader&) = delete;

    // False (with lastSystemError set) when the path cannot be opened or is
    // not a regular file.
    bool open(std::u16string_view path, ReadPattern pattern);
    // Both fill the whole count unless the file ends first; a short count
    // therefore means end of file. False on a read error.
    bool readAt(uint64_t offset, void* buffer, size_t count, size_t& bytesRead);
    bool read(void* buffer, size_t count, size_t& bytesRead);
    bool size(uint64_t& bytes) const;
    void close();
    bool isOpen() const { return handle_ != closedHandle; }

private:
    static constexpr intptr_t closedHandle = -1;
    intptr_t handle_ = closedHandle;  // a descriptor, or a HANDLE
};
