/*
 * Routes each volume operation either to a provider installed for the drive letter or to the
 * native backend. openVolume settles the choice by filling provider or native, and volumeControl
 * and readVolumeBytes then follow it without consulting the letter table again. readRootReference
 * takes a letter instead of a Volume, so it looks the provider up on each call.
 */
#include "platform/volume.h"

#include <utility>

#include "base/win32_errors.h"
#include "platform/letter_slots.h"
#include "platform/native_volume.h"

namespace {

LetterSlots<VolumeProvider>& providers() {
    // Allocated once and not deleted, so lookups made while statics are being destroyed still find
    // the table.
    static LetterSlots<VolumeProvider>* table = new LetterSlots<VolumeProvider>();
    return *table;
}

}  // namespace

void installVolumeProvider(char16_t letter, std::shared_ptr<VolumeProvider> provider) {
    providers().set(letter, std::move(provider));
}

void removeVolumeProvider(char16_t letter) { installVolumeProvider(letter, nullptr); }

std::shared_ptr<VolumeProvider> volumeProviderFor(char16_t letter) { return providers().get(letter); }

Volume::~Volume() { closeVolume(*this); }

uint32_t openVolume(char16_t letter, Volume& volume) {
    closeVolume(volume);
    // The open volume keeps its provider, so removing the provider meanwhile
    // cannot pull it from under a running reader.
    if (std::shared_ptr<VolumeProvider> provider = volumeProviderFor(letter)) {
        // A provider without an open function counts as opened. On an error volume stays closed,
        // because closeVolume has already emptied it.
        const uint32_t error = provider->open ? provider->open() : 0;
        if (error == 0) volume.provider = std::move(provider);
        return error;
    }
    return openNativeVolume(letter, volume.native);
}

void closeVolume(Volume& volume) {
    // Both fields end up empty, so a second close, or the destructor after an explicit close, does
    // nothing more.
    if (volume.native != nullptr) closeNativeVolume(volume.native);
    volume.native = nullptr;
    volume.provider.reset();
}

RootQuery readRootReference(char16_t letter, uint64_t& rootReference) {
    if (std::shared_ptr<VolumeProvider> provider = volumeProviderFor(letter)) {
        return provider->rootReference ? provider->rootReference(rootReference) : RootQuery::openFailed;
    }
    return readNativeRootReference(letter, rootReference);
}

uint32_t volumeControl(Volume& volume, VolumeControl control, const void* input, uint32_t inputSize, void* output,
                       uint32_t outputSize, uint32_t& returned) {
    // Zeroed first, so the error returns below leave a defined count.
    returned = 0;
    if (volume.provider) {
        return volume.provider->control ? volume.provider->control(control, input, inputSize, output, outputSize, returned)
                                        : win32_error::notSupported;
    }
    // Neither field is set: the volume was not opened, failed to open or has been closed.
    if (volume.native == nullptr) return win32_error::invalidHandle;
    return nativeVolumeControl(volume.native, control, input, inputSize, output, outputSize, returned);
}

uint32_t readVolumeBytes(Volume& volume, uint64_t offset, void* output, uint32_t size, uint32_t& returned) {
    returned = 0;
    if (volume.provider) return volume.provider->read ? volume.provider->read(offset, output, size, returned) : win32_error::notSupported;
    if (volume.native == nullptr) return win32_error::invalidHandle;
    return nativeVolumeRead(volume.native, offset, output, size, returned);
}

bool volumeIsImage(const Volume& volume) { return !volume.provider && volume.native != nullptr && nativeVolumesAreImages(); }
