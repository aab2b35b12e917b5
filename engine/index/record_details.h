// A file's size and times as a record holds them, from the platform's values
// (a listing entry or a look-up): the change time is the last write, so a
// stored value equals what a look-up of the file would give.
#pragma once

#include <cstdint>

#include "engine/index/file_record.h"
#include "engine/index/file_time.h"

inline void setRecordDetails(FileRecord& record, uint64_t size, uint64_t creationTime, uint64_t lastWriteTime) {
    record.size = size;
    record.createdUnix = unixFromFileTime(creationTime);
    record.modifiedUnix = unixFromFileTime(lastWriteTime);
    record.changedUnix = record.modifiedUnix;
}
