/*
 * Packs volume control requests field by field at fixed byte offsets and unpacks the journal's
 * answer. Each request starts from a zeroed local buffer, so bytes not written stay 0, and the
 * error code of volumeControl is passed on unchanged. The two bulk reads fill the caller's buffer
 * and take no size.
 */
#include "engine/indexing/usn_journal.h"

#include <algorithm>
#include <cstring>

namespace {

// The width written is that of T, so calls with literals name the type: a plain 33554432 is an int
// and would fill 4 bytes of an 8-byte field.
template <typename T>
void put(unsigned char* at, T value) {
    std::memcpy(at, &value, sizeof value);
}

}  // namespace

AlignedBuffer makeAlignedBuffer(size_t size) {
    // Memory from aligned new[] must go back through delete[] with the same alignment, 32, as
    // AlignedBufferDelete does.
    auto* bytes = static_cast<unsigned char*>(::operator new[](size, std::align_val_t(32)));
    std::memset(bytes, 0, size);
    return AlignedBuffer(bytes);
}

uint32_t queryUsnJournal(Volume& volume, uint64_t& journalId, int64_t& nextUsn) {
    alignas(8) unsigned char data[usnJournalDataSize] = {};
    uint32_t returned = 0;
    const uint32_t error =
        volumeControl(volume, VolumeControl::queryJournal, nullptr, 0, data, sizeof data, returned);
    // On failure both outputs keep the caller's values.
    if (error != 0) return error;
    std::memcpy(&journalId, data, 8);
    // Bytes 8 to 15 hold FirstUsn, which is skipped.
    std::memcpy(&nextUsn, data + 16, 8);
    return 0;
}

uint32_t createUsnJournal(Volume& volume) {
    alignas(8) unsigned char input[createUsnJournalDataSize] = {};
    // 32 MiB, growing in steps of 8 MiB.
    put<uint64_t>(input, 33554432);     // MaximumSize
    put<uint64_t>(input + 8, 8388608);  // AllocationDelta
    uint32_t returned = 0;
    return volumeControl(volume, VolumeControl::createJournal, input, sizeof input, nullptr, 0, returned);
}

uint32_t enumerateUsnData(Volume& volume, uint64_t startReference, int64_t lowUsn, int64_t highUsn,
                          unsigned char* buffer, uint32_t& returned) {
    alignas(8) unsigned char input[mftEnumDataSize] = {};
    put(input, startReference);
    put(input + 8, lowUsn);
    put(input + 16, highUsn);
    const uint32_t error = volumeControl(volume, VolumeControl::enumData, input, sizeof input, buffer,
                                         mftEnumBufferSize, returned);
    // Capped even after an error, so a caller parsing this many bytes stays inside the buffer.
    returned = std::min(returned, mftEnumBufferSize);
    return error;
}

uint32_t readUsnJournal(Volume& volume, int64_t startUsn, uint64_t journalId, unsigned char* buffer,
                        uint32_t& returned) {
    alignas(8) unsigned char input[readUsnJournalDataSize] = {};
    put(input, startUsn);
    put<uint32_t>(input + 8, 0xFFFFFFFF);  // ReasonMask: every reason
    put<uint32_t>(input + 12, 0);          // ReturnOnlyOnClose
    put<uint64_t>(input + 16, 0);          // Timeout: never block
    put<uint64_t>(input + 24, 0);          // BytesToWaitFor
    put(input + 32, journalId);
    const uint32_t error = volumeControl(volume, VolumeControl::readJournal, input, sizeof input, buffer,
                                         usnReadBufferSize, returned);
    returned = std::min(returned, usnReadBufferSize);
    return error;
}
