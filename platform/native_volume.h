// The operating system's own volume operations, behind the provider dispatch
// of platform/volume.cpp. Each backend implements these.
#pragma once

#include <cstdint>

#include "platform/volume.h"

uint32_t openNativeVolume(char16_t letter, void*& handle);
void closeNativeVolume(void* handle);
RootQuery readNativeRootReference(char16_t letter, uint64_t& rootReference);
uint32_t nativeVolumeControl(void* handle, VolumeControl control, const void* input, uint32_t inputSize,
                             void* output, uint32_t outputSize, uint32_t& returned);
uint32_t nativeVolumeRead(void* handle, uint64_t offset, void* output, uint32_t size, uint32_t& returned);
// Whether this platform's own volumes are images (POSIX) or devices with a
// journal (Windows).
bool nativeVolumesAreImages();
