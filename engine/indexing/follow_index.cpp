/*
 * Moves live updates from one index to the next. endLiveSession saves and drops the current
 * session; followDrives begins a new one, fills its drive list and then starts the monitor that
 * suits each drive. indexedLetters and anyReadFromMft tell callers which drives an index covers
 * and how they would be read now.
 */
#include "engine/indexing/follow_index.h"

#include <memory>

#include "engine/indexing/drive_indexing.h"
#include "engine/indexing/drive_list.h"
#include "engine/live/folder_monitor.h"
#include "engine/live/live_session.h"
#include "engine/live/usn_monitor.h"

std::string endLiveSession() {
    // Bound by reference, so the reset below empties the shared slot and not a copy.
    std::shared_ptr<LiveSession>& session = currentLiveSession();
    if (!session) return {};
    std::string failure = saveLiveChanges(*session);
    session.reset();
    return failure;
}

void followDrives(char16_t letter, bool includeDirectories, bool allDrives, const std::vector<IndexedDrive>& drives,
                  bool reconcile) {
    std::shared_ptr<LiveSession> session = beginLiveSession(letter, includeDirectories, allDrives);
    for (const IndexedDrive& drive : drives) {
        FollowedDrive& followed = session->drives.emplace_back();
        followed.letter = drive.letter;
        followed.rootReference = drive.rootReference;
        // A position counts only as a whole: journal id 7 with nextUsn 0 is stored as 0 and 0, and
        // no journal monitor starts.
        const bool journal = drive.liveCapable && drive.journalId != 0 && drive.nextUsn > 0;
        followed.journalId = journal ? drive.journalId : 0;
        followed.appliedUsn = journal ? drive.nextUsn : 0;
    }
    // Every drive is in place before a monitor runs: the session's list
    // does not change while they read it.
    for (FollowedDrive& followed : session->drives) {
        if (followed.journalId != 0) {
            // A drive with a root reference but no usable position matches neither branch: it
            // stays in the session unmonitored.
            startJournalMonitor(session, followed, followed.appliedUsn.load());
        } else if (followed.rootReference == 0) {
            startFolderMonitor(session, std::u16string{followed.letter, u':', u'\\'}, reconcile);
        }
    }
}

std::vector<char16_t> indexedLetters(char16_t fallback) {
    std::vector<char16_t> letters;
    for (const DriveInfo& drive : listDrives()) {
        if (drive.isNtfs) letters.push_back(drive.letter[0]);
    }
    // Keeps the list from ever being empty, even when no NTFS drive is found.
    if (letters.empty()) letters.push_back(fallback);
    return letters;
}

bool anyReadFromMft(const std::vector<char16_t>& letters) {
    for (char16_t letter : letters) {
        if (readFromMft(letter)) return true;
    }
    return false;
}
