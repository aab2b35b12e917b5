/*
 * Gives each CacheWriteBlock a readable name for test traces; a value outside the enum yields "?".
 */
#include "tests/cache/cache_save_fault.h"

const char* cacheWriteBlockName(CacheWriteBlock block) {
    switch (block) {
        case CacheWriteBlock::fullDisk: return "full disk";
        case CacheWriteBlock::readOnlyFolder: return "read-only folder";
        case CacheWriteBlock::lockedFile: return "locked file";
    }
    return "?";
}
