// The background job that zent_start_indexing starts when no cache lets it
// resume: it builds the index of one drive or of every NTFS drive, installs
// it, writes the cache and hands over to live updates. A job whose generation
// has moved ends quietly, without touching the installed index or the flags.
#pragma once

#include <cstdint>

struct IndexingJob {
    char16_t driveLetter = u'C';
    bool includeDirectories = false;
    bool allDrives = false;
    uint64_t generation = 0;
    bool cacheInstalled = false;  // its start installed a cached index first
};

// Starts the job on a detached thread that owns its arguments. False when no
// thread could be started.
bool startIndexingThread(const IndexingJob& job);

// Indexes again behind an installed index that stays searchable: indexing
// true until the job ends. The caller holds controlLock and has advanced
// indexGeneration to generation. False (indexing false) without a thread.
bool startRebuildBehind(char16_t driveLetter, bool includeDirectories, bool allDrives, uint64_t generation);

// The job's body (run on the caller's thread by tests).
void runIndexingJob(const IndexingJob& job);

// Jobs whose thread has not yet ended, current or superseded.
int runningIndexingJobs();
