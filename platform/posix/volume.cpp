/*
 * Serves raw byte reads from a drive letter's NTFS image through an ordinary file descriptor.
 * openNativeVolume puts the descriptor in a heap int that becomes the opaque handle,
 * nativeVolumeRead borrows it, and closeNativeVolume closes and frees it. Control codes and the
 * root reference query are answered with fixed failures.
 */
#include "platform/native_volume.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

#include "base/win32_errors.h"
#include "platform/posix/drive_map.h"
#include "platform/posix/errno_codes.h"

// POSIX has no NTFS volume device with a journal. A letter mapped to an NTFS
// image or block device opens read-only, and its MFT is read from the bytes;
// every other letter is walked.
uint32_t openNativeVolume(char16_t letter, void*& handle) {
    for (const MappedDrive& drive : driveMap()) {
        if (drive.letter != letter) continue;
        if (!drive.ntfsImage) break;
        const int descriptor = ::open(drive.folder.c_str(), O_RDONLY | O_CLOEXEC);
        if (descriptor < 0) return win32CodeFromErrno(errno);
        handle = new int(descriptor);
        return 0;
    }
    return win32_error::notSupported;
}

void closeNativeVolume(void* handle) {
    int* descriptor = static_cast<int*>(handle);
    ::close(*descriptor);
    delete descriptor;
}

RootQuery readNativeRootReference(char16_t, uint64_t&) { return RootQuery::openFailed; }

uint32_t nativeVolumeControl(void*, VolumeControl, const void*, uint32_t, void*, uint32_t, uint32_t&) { return win32_error::notSupported; }

uint32_t nativeVolumeRead(void* handle, uint64_t offset, void* output, uint32_t size, uint32_t& returned) {
    const int descriptor = *static_cast<int*>(handle);
    uint32_t done = 0;
    while (done < size) {
        const ssize_t got = ::pread(descriptor, static_cast<char*>(output) + done, size - done,
                                    static_cast<off_t>(offset + done));
        // A signal that arrives before any byte is not a failure; the same range is asked for
        // again.
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) {
            returned = done;
            return win32CodeFromErrno(errno);
        }
        if (got == 0) break;
        done += static_cast<uint32_t>(got);
    }
    returned = done;
    // A read cut short by the end still reports its bytes: 4096 asked with 1000 left gives
    // returned = 1000 and handleEof.
    return done == size ? 0 : win32_error::handleEof;
}

bool nativeVolumesAreImages() { return true; }
