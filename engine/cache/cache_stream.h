// Buffered little-endian field streams of the cache file: the file is many
// small fields, so both sides move whole buffers through the stream and
// encode or decode fields in memory, sequentially, without seeking.
#pragma once

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <string_view>

class CacheWriter {
public:
    // Creates or truncates the file; ok() tells whether it opened.
    explicit CacheWriter(const std::filesystem::path& path);
    bool ok() const { return !failed_; }
    // The system's errno for the first failure (0 when none or unknown).
    int failureNumber() const { return failureNumber_; }

    void u8(uint8_t value);
    void u32(uint32_t value);
    void u64(uint64_t value);
    void i64(int64_t value) { u64(static_cast<uint64_t>(value)); }
    // Count of UTF-16 code units, then the units.
    void text(std::u16string_view value);
    // Writes what is buffered and closes; true when every byte reached the file.
    bool finish();

private:
    static constexpr size_t bufferSize = 1 << 20;

    // Most fields fit in the buffer's room; only the rest take the slow path.
    void put(const void* bytes, size_t size) {
        if (bufferSize - used_ >= size) {
            std::memcpy(buffer_.get() + used_, bytes, size);
            used_ += size;
            return;
        }
        putAcrossBuffers(bytes, size);
    }
    void putAcrossBuffers(const void* bytes, size_t size);
    void flush();

    void fail();

    std::ofstream out_;
    std::unique_ptr<char[]> buffer_;
    size_t used_ = 0;
    bool failed_ = false;
    int failureNumber_ = 0;
};

// Reads the file in large blocks and hands out the bytes of the next fields
// as one contiguous span of the block, so a record costs a few loads rather
// than a call per field.
class CacheReader {
public:
    explicit CacheReader(const std::filesystem::path& path);
    bool ok() const { return !failed_; }

    // The next count bytes; nullptr on a short read, and the reader then
    // stays failed. count may exceed a block (a long text): the buffer grows
    // to it, so a caller bounds count first.
    const unsigned char* take(size_t count) {
        if (filled_ - position_ >= count) {
            const unsigned char* at = buffer_.get() + position_;
            position_ += count;
            return at;
        }
        return takeAcrossBlocks(count);
    }

    // Each returns false on a short read.
    bool u8(uint8_t& value);
    bool u32(uint32_t& value);
    bool u64(uint64_t& value);
    bool i64(int64_t& value);
    // False also when the stored count exceeds limit.
    bool text(std::u16string& value, uint64_t limit);
    // The same, as where the units lie in the block (2 bytes each,
    // little-endian) and how many there are; valid until the next read.
    bool textBytes(const unsigned char*& units, size_t& count, uint64_t limit);

private:
    const unsigned char* takeAcrossBlocks(size_t count);

    std::ifstream in_;
    std::unique_ptr<unsigned char[]> buffer_;
    size_t capacity_ = 0;
    size_t position_ = 0;
    size_t filled_ = 0;
    bool failed_ = false;
};

// Little-endian fields decoded from a span of bytes.
template <typename T>
T fromLittleEndian(const unsigned char* bytes) {
    T value = 0;
    for (size_t i = 0; i < sizeof(T); ++i) value |= static_cast<T>(bytes[i]) << (8 * i);
    return value;
}

// count UTF-16 units from little-endian bytes into out (replacing what it held).
void unitsFromLittleEndian(const unsigned char* bytes, size_t count, std::u16string& out);
