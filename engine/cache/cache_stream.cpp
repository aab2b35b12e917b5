/*
 * Encodes and decodes the cache's fields in memory, with one large buffer on each side. The
 * writer's field calls append to its buffer, which goes to the file when it fills and once more in
 * finish, so without finish the last bytes are lost. The reader's field calls take spans of the
 * current block, and a take that runs past its end moves the remainder to the front and reads more
 * behind it. Fields carry no type or name, so reads must follow the order and widths of the
 * writes.
 */
#include "engine/cache/cache_stream.h"

#include <algorithm>
#include <bit>
#include <cerrno>
#include <cstring>

namespace {

// Reads go to the file in blocks this large: few calls, and a block still
// fits the caches of the processor as it is decoded.
constexpr size_t blockSize = 4 << 20;

// Lowest byte first, whatever the machine's own order: 0x01020304 becomes 04 03 02 01.
template <typename T>
void toLittleEndian(T value, unsigned char* bytes) {
    for (size_t i = 0; i < sizeof(T); ++i) bytes[i] = static_cast<unsigned char>(value >> (8 * i));
}

}  // namespace

CacheWriter::CacheWriter(const std::filesystem::path& path)
    : out_(path, std::ios::binary | std::ios::trunc), buffer_(std::make_unique_for_overwrite<char[]>(bufferSize)) {
    if (!out_.is_open()) fail();
}

// Only the first failure's errno is kept, since a later one would hide the cause.
void CacheWriter::fail() {
    if (!failed_) failureNumber_ = errno;
    failed_ = true;
}

void CacheWriter::flush() {
    if (used_ == 0 || failed_) return;
    // Cleared so that an old error is not reported as this write's.
    errno = 0;
    out_.write(buffer_.get(), static_cast<std::streamsize>(used_));
    if (!out_) fail();
    used_ = 0;
}

// A field may be split: with 3 bytes of room, a u32 puts 3 in this buffer and 1 in the next. After
// a failure the rest is dropped.
void CacheWriter::putAcrossBuffers(const void* bytes, size_t size) {
    const auto* from = static_cast<const char*>(bytes);
    while (size > 0 && !failed_) {
        if (used_ == bufferSize) flush();
        const size_t part = std::min(size, bufferSize - used_);
        std::memcpy(buffer_.get() + used_, from, part);
        used_ += part;
        from += part;
        size -= part;
    }
}

void CacheWriter::u8(uint8_t value) { put(&value, 1); }

void CacheWriter::u32(uint32_t value) {
    unsigned char bytes[4];
    toLittleEndian(value, bytes);
    put(bytes, sizeof bytes);
}

void CacheWriter::u64(uint64_t value) {
    unsigned char bytes[8];
    toLittleEndian(value, bytes);
    put(bytes, sizeof bytes);
}

void CacheWriter::text(std::u16string_view value) {
    u64(value.size());
    if constexpr (std::endian::native == std::endian::little) {
        put(value.data(), value.size() * sizeof(char16_t));
    } else {
        for (char16_t unit : value) {
            const unsigned char bytes[2] = {static_cast<unsigned char>(unit), static_cast<unsigned char>(unit >> 8)};
            put(bytes, 2);
        }
    }
}

bool CacheWriter::finish() {
    flush();
    errno = 0;
    // Closing pushes out what the stream itself still buffers, so a full disk may show only here.
    if (out_.is_open()) out_.close();
    if (!out_) fail();
    return !failed_;
}

CacheReader::CacheReader(const std::filesystem::path& path)
    : in_(path, std::ios::binary), buffer_(std::make_unique_for_overwrite<unsigned char[]>(blockSize)),
      capacity_(blockSize) {
    failed_ = !in_.is_open();
}

const unsigned char* CacheReader::takeAcrossBlocks(size_t count) {
    if (failed_) return nullptr;
    // Keep what is left of this block at the front, then fill up behind it.
    const size_t left = filled_ - position_;
    if (count > capacity_) {
        auto grown = std::make_unique_for_overwrite<unsigned char[]>(count);
        std::memcpy(grown.get(), buffer_.get() + position_, left);
        buffer_ = std::move(grown);
        capacity_ = count;
    } else {
        // The two ranges may overlap, which memcpy does not allow.
        std::memmove(buffer_.get(), buffer_.get() + position_, left);
    }
    position_ = 0;
    filled_ = left;
    while (filled_ < count) {
        // Asks for all the free room, not just count, so the following fields come from memory.
        // The file's last block may be short; only a read that brings nothing while bytes are
        // still needed is a failure.
        in_.read(reinterpret_cast<char*>(buffer_.get() + filled_), static_cast<std::streamsize>(capacity_ - filled_));
        const auto got = static_cast<size_t>(in_.gcount());
        if (got == 0) {
            failed_ = true;
            return nullptr;
        }
        filled_ += got;
    }
    position_ = count;
    return buffer_.get();
}

bool CacheReader::u8(uint8_t& value) {
    const unsigned char* bytes = take(1);
    if (bytes == nullptr) return false;
    value = bytes[0];
    return true;
}

bool CacheReader::u32(uint32_t& value) {
    const unsigned char* bytes = take(4);
    if (bytes == nullptr) return false;
    value = fromLittleEndian<uint32_t>(bytes);
    return true;
}

bool CacheReader::u64(uint64_t& value) {
    const unsigned char* bytes = take(8);
    if (bytes == nullptr) return false;
    value = fromLittleEndian<uint64_t>(bytes);
    return true;
}

bool CacheReader::i64(int64_t& value) {
    uint64_t bits = 0;
    if (!u64(bits)) return false;
    value = static_cast<int64_t>(bits);
    return true;
}

bool CacheReader::textBytes(const unsigned char*& units, size_t& count, uint64_t limit) {
    uint64_t stored = 0;
    if (!u64(stored)) return false;
    // Checked before the count sizes a buffer, so a damaged length above the limit fails without
    // an allocation. An empty text passes, because take(0) still returns a pointer.
    if (stored > limit) {
        failed_ = true;
        return false;
    }
    count = static_cast<size_t>(stored);
    units = take(count * 2);
    return units != nullptr;
}

bool CacheReader::text(std::u16string& value, uint64_t limit) {
    const unsigned char* units = nullptr;
    size_t count = 0;
    if (!textBytes(units, count, limit)) return false;
    unitsFromLittleEndian(units, count, value);
    return true;
}

void unitsFromLittleEndian(const unsigned char* bytes, size_t count, std::u16string& out) {
    out.resize(count);
    if constexpr (std::endian::native == std::endian::little) {
        std::memcpy(out.data(), bytes, count * 2);
    } else {
        for (size_t i = 0; i < count; ++i) out[i] = static_cast<char16_t>(bytes[2 * i] | (bytes[2 * i + 1] << 8));
    }
}
