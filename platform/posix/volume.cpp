#include "platform/native_volume.h"

// POSIX has no NTFS volume device: only an installed provider answers, so
// every drive is indexed by walking its folders.
uint32_t openNativeVolume(char16_t, void*&) { return 50; }  // ERROR_NOT_SUPPORTED

void closeNativeVolume(void*) {}

RootQuery readNativeRootReference(char16_t, uint64_t&) { return RootQuery::openFailed; }

uint32_t nativeVolumeControl(void*, VolumeControl, const void*, uint32_t, void*, uint32_t, uint32_t&) { return 50; }
