// Change records (version 2) as the MFT enumeration and the journal reads
// return them: the parsing rule both callers share. A buffer holds an 8-byte
// continuation value, then records; damaged records are skipped and parsing
// goes on with the next one, a damaged length ends the buffer.
#pragma once

#include <cstdint>
#include <cstring>
#include <string>

inline constexpr uint32_t usnReasonFileDelete = 0x00000200;
inline constexpr uint32_t usnReasonRenameOldName = 0x00001000;
inline constexpr uint32_t usnReasonRenameNewName = 0x00002000;
// A name (hard link) was added to the file or taken from it; the record
// carries that name.
inline constexpr uint32_t usnReasonHardLinkChange = 0x00010000;
inline constexpr uint32_t fileAttributeDirectory = 0x10;

// The fields of one usable record; the name points into the buffer and may be
// unaligned, so it is copied out with nameText.
struct UsnRecordFields {
    uint64_t fileReference = 0;
    uint64_t parentReference = 0;
    int64_t usn = 0;
    uint32_t reason = 0;
    bool isDirectory = false;
    const unsigned char* name = nullptr;
    size_t nameUnits = 0;

    std::u16string nameText() const {
        std::u16string text(nameUnits, u'\0');
        if (nameUnits != 0) std::memcpy(text.data(), name, nameUnits * 2);
        return text;
    }
};

template <typename T>
T readLittle(const unsigned char* at) {
    T value;
    std::memcpy(&value, at, sizeof value);
    return value;
}

// First 8 bytes: the next start reference or the next journal position.
inline uint64_t usnContinuation(const unsigned char* buffer) { return readLittle<uint64_t>(buffer); }

// Calls visit(const UsnRecordFields&) for every usable record of the first
// count bytes, in buffer order.
template <typename Visit>
void forEachUsnRecord(const unsigned char* buffer, uint32_t count, Visit&& visit) {
    uint64_t offset = 8;
    while (offset + 4 <= count) {
        const unsigned char* record = buffer + offset;
        const uint32_t length = readLittle<uint32_t>(record);
        if (length == 0) return;
        offset += length;
        if (offset > count) return;  // runs past the returned bytes: dropped
        if (length < 64 || readLittle<uint16_t>(record + 4) != 2) continue;
        const uint16_t nameLength = readLittle<uint16_t>(record + 56);
        const uint16_t nameOffset = readLittle<uint16_t>(record + 58);
        if (static_cast<uint32_t>(nameOffset) + nameLength > length) continue;
        UsnRecordFields fields;
        fields.fileReference = readLittle<uint64_t>(record + 8);
        fields.parentReference = readLittle<uint64_t>(record + 16);
        fields.usn = readLittle<int64_t>(record + 24);
        fields.reason = readLittle<uint32_t>(record + 40);
        fields.isDirectory = (readLittle<uint32_t>(record + 52) & fileAttributeDirectory) != 0;
        fields.name = record + nameOffset;
        fields.nameUnits = nameLength / 2;
        visit(fields);
    }
}
