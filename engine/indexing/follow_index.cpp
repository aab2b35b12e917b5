#include "engine/indexing/follow_index.h"

#include <memory>

#include "engine/indexing/drive_list.h"
#include "engine/live/folder_monitor.h"
#include "engine/live/live_session.h"
#include "engine/live/usn_monitor.h"

void endLiveSession() {
    std::shared_ptr<LiveSession>& session = currentLiveSession();
    if (!session) return;
    saveLiveChanges(*session);
    session.reset();
}

void followJournal(char16_t letter, bool includeDirectories, uint64_t journalId, int64_t nextUsn) {
    std::shared_ptr<LiveSession> session = beginLiveSession(letter, includeDirectories, false);
    startJournalMonitor(session, letter, journalId, nextUsn);
}

void followWalkedDrives(char16_t letter, bool includeDirectories, bool allDrives, const std::vector<char16_t>& walked,
                        bool reconcile) {
    std::shared_ptr<LiveSession> session = beginLiveSession(letter, includeDirectories, allDrives);
    for (char16_t drive : walked) startFolderMonitor(session, std::u16string{drive, u':', u'\\'}, reconcile);
}

std::vector<char16_t> indexedLetters(char16_t fallback) {
    std::vector<char16_t> letters;
    for (const DriveInfo& drive : listDrives()) {
        if (drive.isNtfs) letters.push_back(drive.letter[0]);
    }
    if (letters.empty()) letters.push_back(fallback);
    return letters;
}

bool anyReadFromMft(const std::vector<char16_t>& letters) {
    for (char16_t letter : letters) {
        if (canOpenVolume(letter)) return true;
    }
    return false;
}
