// Live updates for a walked drive: a thread watches the drive's folders
// (platform/directory_watch.h), looks again at each folder whose entries
// changed, and reconciles the installed records with what it found, one batch
// per burst of changes under the exclusive lock. When the watcher cannot say
// what changed (an overflow), it walks the drive again and swaps in the
// differences. It runs while liveGeneration equals its session's generation.
#pragma once

#include <memory>
#include <string>

struct LiveSession;

// reconcileFirst: walk the drive once the watch is open and make the index
// match it (after a cache load, or a walk that may have missed changes made
// while it ran); the session counts the drive as catching up until then.
void startFolderMonitor(std::shared_ptr<LiveSession> session, std::u16string root, bool reconcileFirst);

// Lets a test act between a batch's scan and its locks, as a delete racing
// the batch would; null (the default) removes it.
using ReconcileScannedHook = void (*)();
void setReconcileScannedHookForTesting(ReconcileScannedHook hook);
