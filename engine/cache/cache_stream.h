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

    void u8(uint8_t value);
    void u32(uint32_t value);
    void u64(uint64_t value);
    void i64(int64_t value) { u64(static_cast<uint64_t>(value)); }
    // Count of UTF-16 code units, then the units.
    void text(std::u16string_view value);
    // Writes what is buffered and closes; true when every byte reached the file.
    bool finish();

private:
    void put(const void* bytes, size_t size);
    void flush();

    std::ofstream out_;
    std::unique_ptr<char[]> buffer_;
    size_t used_ = 0;
    bool failed_ = false;
};

class CacheReader {
public:
    explicit CacheReader(const std::filesystem::path& path);
    bool ok() const { return !failed_; }

    // Each returns false on a short read; the reader then stays failed.
    bool u8(uint8_t& value);
    bool u32(uint32_t& value);
    bool u64(uint64_t& value);
    bool i64(int64_t& value);
    // False also when the stored count exceeds limit. Memory grows with the
    // units actually read, never with the count alone.
    bool text(std::u16string& value, uint64_t limit);

private:
    // Most fields lie wholly inside the buffer; only the rest take the slow path.
    bool get(void* bytes, size_t size) {
        if (filled_ - position_ >= size) {
            std::memcpy(bytes, buffer_.get() + position_, size);
            position_ += size;
            return true;
        }
        return getAcrossBuffers(bytes, size);
    }
    bool getAcrossBuffers(void* bytes, size_t size);
    // Makes at least one byte available; false at the end of the file.
    bool refill();

    std::ifstream in_;
    std::unique_ptr<char[]> buffer_;
    size_t position_ = 0;
    size_t filled_ = 0;
    bool failed_ = false;
};
