// The raw MFT reader on arbitrary volume bytes: the input is the volume, from
// its boot sector on. No read outside the input, no crash or hang, and every
// entry it keeps has its name inside the listing's names.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "engine/indexing/raw_mft.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > (1u << 20)) return 0;
    // A copy of exactly the input, so that any read past it is caught.
    const std::vector<unsigned char> volume(data, data + size);
    const VolumeBytesReader read = [&volume](uint64_t offset, void* out, uint32_t length) {
        if (offset > volume.size() || volume.size() - offset < length) return false;
        std::memcpy(out, volume.data() + offset, length);
        return true;
    };
    MftListing listing;
    std::string error;
    if (!readRawMft(read, listing, error)) {
        if (error.empty()) std::abort();
        return 0;
    }
    for (const MftEntry& entry : listing.entries) {
        if (entry.nameUnits == 0 || entry.nameStart + size_t{entry.nameUnits} > listing.names.size()) std::abort();
        if (entry.isDirectory && entry.size != 0) std::abort();
    }
    return 0;
}
