#include "engine/cache/cache_stream.h"

#include <algorithm>
#include <bit>
#include <cstring>

namespace {

constexpr size_t bufferSize = 1 << 20;

template <typename T>
T fromLittleEndian(const unsigned char* bytes) {
    T value = 0;
    for (size_t i = 0; i < sizeof(T); ++i) value |= static_cast<T>(bytes[i]) << (8 * i);
    return value;
}

template <typename T>
void toLittleEndian(T value, unsigned char* bytes) {
    for (size_t i = 0; i < sizeof(T); ++i) bytes[i] = static_cast<unsigned char>(value >> (8 * i));
}

}  // namespace

CacheWriter::CacheWriter(const std::filesystem::path& path)
    : out_(path, std::ios::binary | std::ios::trunc), buffer_(std::make_unique_for_overwrite<char[]>(bufferSize)) {
    failed_ = !out_.is_open();
}

void CacheWriter::flush() {
    if (used_ == 0 || failed_) return;
    out_.write(buffer_.get(), static_cast<std::streamsize>(used_));
    if (!out_) failed_ = true;
    used_ = 0;
}

void CacheWriter::put(const void* bytes, size_t size) {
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
    if (out_.is_open()) out_.close();
    if (!out_) failed_ = true;
    return !failed_;
}

CacheReader::CacheReader(const std::filesystem::path& path)
    : in_(path, std::ios::binary), buffer_(std::make_unique_for_overwrite<char[]>(bufferSize)) {
    failed_ = !in_.is_open();
}

bool CacheReader::refill() {
    if (failed_) return false;
    if (position_ < filled_) return true;
    in_.read(buffer_.get(), bufferSize);
    filled_ = static_cast<size_t>(in_.gcount());
    position_ = 0;
    if (filled_ == 0) failed_ = true;
    return !failed_;
}

bool CacheReader::getAcrossBuffers(void* bytes, size_t size) {
    auto* to = static_cast<char*>(bytes);
    while (size > 0) {
        if (!refill()) return false;
        const size_t part = std::min(size, filled_ - position_);
        std::memcpy(to, buffer_.get() + position_, part);
        position_ += part;
        to += part;
        size -= part;
    }
    return true;
}

bool CacheReader::u8(uint8_t& value) { return get(&value, 1); }

bool CacheReader::u32(uint32_t& value) {
    unsigned char bytes[4];
    if (!get(bytes, sizeof bytes)) return false;
    value = fromLittleEndian<uint32_t>(bytes);
    return true;
}

bool CacheReader::u64(uint64_t& value) {
    unsigned char bytes[8];
    if (!get(bytes, sizeof bytes)) return false;
    value = fromLittleEndian<uint64_t>(bytes);
    return true;
}

bool CacheReader::i64(int64_t& value) {
    uint64_t bits = 0;
    if (!u64(bits)) return false;
    value = static_cast<int64_t>(bits);
    return true;
}

bool CacheReader::text(std::u16string& value, uint64_t limit) {
    uint64_t count = 0;
    if (!u64(count)) return false;
    if (count > limit) {
        failed_ = true;
        return false;
    }
    value.clear();
    // Grow with what the buffer holds, so a lying count in a short file costs
    // no more memory than the file itself.
    size_t remaining = static_cast<size_t>(count);
    while (remaining > 0) {
        if (!refill()) return false;
        const size_t available = (filled_ - position_) / 2;
        if (available == 0) {
            // One unit split across two buffer fills.
            unsigned char bytes[2];
            if (!get(bytes, 2)) return false;
            value.push_back(static_cast<char16_t>(bytes[0] | (bytes[1] << 8)));
            --remaining;
            continue;
        }
        const size_t part = std::min(remaining, available);
        const size_t start = value.size();
        value.resize(start + part);
        const auto* bytes = reinterpret_cast<const unsigned char*>(buffer_.get() + position_);
        if constexpr (std::endian::native == std::endian::little) {
            std::memcpy(value.data() + start, bytes, part * 2);
        } else {
            for (size_t i = 0; i < part; ++i) value[start + i] = static_cast<char16_t>(bytes[2 * i] | (bytes[2 * i + 1] << 8));
        }
        position_ += part * 2;
        remaining -= part;
    }
    return true;
}
