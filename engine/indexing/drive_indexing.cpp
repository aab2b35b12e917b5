/*
 * Chooses how one drive is indexed and words the message for a drive that could not be read. A
 * volume that does not open is walked at once; one that opens is read from its MFT first, and the
 * walk takes over only if that read fails without being cancelled and the journal query reports no
 * support. readFromMft predicts that choice from the same two probes, so the two must change
 * together.
 */
#include "engine/indexing/drive_indexing.h"

#include "base/win32_errors.h"
#include "engine/indexing/drive_list.h"
#include "engine/indexing/mft_indexer.h"
#include "engine/indexing/usn_journal.h"
#include "engine/indexing/volume_walk.h"

bool volumeLacksJournal(char16_t driveLetter) {
    Volume volume;
    // An image is read from its MFT or not at all: walking it has no folders to list.
    if (openVolume(driveLetter, volume) != 0 || volumeIsImage(volume)) return false;
    uint64_t journalId = 0;
    int64_t nextUsn = 0;
    const uint32_t code = queryUsnJournal(volume, journalId, nextUsn);
    // A missing or inactive journal gives other codes and does not count here, since the MFT
    // indexer tries to create one.
    return code == win32_error::invalidFunction || code == win32_error::notSupported;
}

bool indexDrive(char16_t driveLetter, FileIndex& index, bool includeDirectories, const WorkTicket& ticket,
                bool& cancelled, std::string& error) {
    if (!canOpenVolume(driveLetter)) {
        return indexVolumeWalk(driveLetter, index, includeDirectories, ticket, cancelled, error);
    }
    if (indexVolumeMft(driveLetter, index, includeDirectories, ticket, cancelled, error)) return true;
    if (cancelled || !volumeLacksJournal(driveLetter)) return false;
    // Drops the MFT attempt's message, so it cannot outlive a walk that succeeds.
    error.clear();
    return indexVolumeWalk(driveLetter, index, includeDirectories, ticket, cancelled, error);
}

bool readFromMft(char16_t driveLetter) { return canOpenVolume(driveLetter) && !volumeLacksJournal(driveLetter); }

std::string driveOfflineMessage(char16_t driveLetter, std::string_view reason) {
    std::string text = "Drive ";
    text += static_cast<char>(driveLetter);
    text += " is offline; its last index stays searchable until the drive can be read again. ";
    text += reason.empty() ? std::string_view("Unknown indexing error.") : reason;
    return text;
}
