// The change-journal requests of the MFT indexer and the live monitor, packed
// into the byte layouts the volume expects. Each returns 0 or the platform's
// error code.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <new>

#include "platform/volume.h"

// A zero-filled, 32-byte aligned buffer for one control call.
struct AlignedBufferDelete {
    void operator()(unsigned char* bytes) const { ::operator delete[](bytes, std::align_val_t(32)); }
};
using AlignedBuffer = std::unique_ptr<unsigned char[], AlignedBufferDelete>;
AlignedBuffer makeAlignedBuffer(size_t size);

uint32_t queryUsnJournal(Volume& volume, uint64_t& journalId, int64_t& nextUsn);
uint32_t createUsnJournal(Volume& volume);

// One enumeration call into a buffer of mftEnumBufferSize bytes.
uint32_t enumerateUsnData(Volume& volume, uint64_t startReference, int64_t lowUsn, int64_t highUsn,
                          unsigned char* buffer, uint32_t& returned);

// One non-blocking journal read (all reasons) into a buffer of
// usnReadBufferSize bytes.
uint32_t readUsnJournal(Volume& volume, int64_t startUsn, uint64_t journalId, unsigned char* buffer,
                        uint32_t& returned);
