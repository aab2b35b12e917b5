// NTFS volumes and their change journal through the platform: opening the
// volume device, the root folder's file reference, and the four journal
// control codes with the byte buffers NTFS exchanges.
//
// A provider installed for a drive letter answers in place of the operating
// system (tests install a simulated volume this way, on both builds). Without
// one, Windows asks the real volume; on POSIX only a letter mapped to an NTFS
// image or block device opens, as an image: raw bytes, no journal.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

// Buffer sizes of the control codes.
inline constexpr uint32_t usnJournalDataSize = 56;       // USN_JOURNAL_DATA_V0
inline constexpr uint32_t createUsnJournalDataSize = 16;  // CREATE_USN_JOURNAL_DATA
inline constexpr uint32_t mftEnumDataSize = 24;          // MFT_ENUM_DATA_V0
inline constexpr uint32_t mftEnumBufferSize = 4194304;
inline constexpr uint32_t readUsnJournalDataSize = 40;  // READ_USN_JOURNAL_DATA_V0
inline constexpr uint32_t usnReadBufferSize = 1048576;

enum class VolumeControl { queryJournal, createJournal, enumData, readJournal };

enum class RootQuery { ok, openFailed, infoFailed };

// What a provider answers. Each operation returns 0 or a Win32 error code.
struct VolumeProvider {
    std::function<uint32_t()> open;
    std::function<RootQuery(uint64_t& rootReference)> rootReference;
    std::function<uint32_t(VolumeControl control, const void* input, uint32_t inputSize, void* output,
                           uint32_t outputSize, uint32_t& returned)>
        control;
    // Raw bytes of the volume; unset, raw reads fail with code 50.
    std::function<uint32_t(uint64_t offset, void* output, uint32_t size, uint32_t& returned)> read;
    // File system name reported for the letter's root (e.g. "NTFS").
    std::u16string fileSystem = u"NTFS";
};

void installVolumeProvider(char16_t letter, std::shared_ptr<VolumeProvider> provider);
void removeVolumeProvider(char16_t letter);
std::shared_ptr<VolumeProvider> volumeProviderFor(char16_t letter);

// An open volume device; closed when it goes out of scope.
struct Volume {
    void* native = nullptr;  // the device handle on Windows, the image's descriptor on POSIX
    std::shared_ptr<VolumeProvider> provider;

    Volume() = default;
    Volume(const Volume&) = delete;
    Volume& operator=(const Volume&) = delete;
    ~Volume();
};

// \\.\X: for reading, sharing read, write and delete. 0 or the error code.
uint32_t openVolume(char16_t letter, Volume& volume);
void closeVolume(Volume& volume);

// The root folder's file reference (index high * 2^32 + index low).
RootQuery readRootReference(char16_t letter, uint64_t& rootReference);

// One control code on an open volume: 0 or the error code; returned is the
// byte count written to output.
uint32_t volumeControl(Volume& volume, VolumeControl control, const void* input, uint32_t inputSize,
                       void* output, uint32_t outputSize, uint32_t& returned);

// Raw bytes of an open volume: whole sectors at sector offsets. 0 or the
// error code; returned is the byte count read.
uint32_t readVolumeBytes(Volume& volume, uint64_t offset, void* output, uint32_t size, uint32_t& returned);

// The volume is an NTFS image or device opened read-only from its bytes
// alone: it has no change journal and no root handle to ask.
bool volumeIsImage(const Volume& volume);
