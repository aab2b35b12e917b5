// The engine's process-wide state: generation counters that cancel superseded
// work, the flags and counters the exports report, the last-error text, and
// the installed index behind one reader/writer lock.
//
// Lock order: controlLock, then a live session's saveLock, then indexLock at
// most once at a time, never nested; lastErrorLock only after indexLock is
// released, and only to copy the text. The cache is written with no lock
// but saveLock held. indexLock is taken only by an IndexReadView (shared), an
// IndexWriteView or an IndexCommitView (exclusive), engine/core/index_views.h:
// the index is reachable through them alone.
#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>
#include <shared_mutex>
#include <string>

#include "engine/core/errors.h"
#include "engine/index/installed_index.h"

struct EngineState {
    std::atomic<uint64_t> indexGeneration{0};
    std::atomic<uint64_t> liveGeneration{0};
    std::atomic<uint64_t> searchGeneration{0};
    // Single-word flags: readers accept a slightly stale value.
    std::atomic<bool> indexing{false};
    std::atomic<bool> indexReady{false};
    std::atomic<bool> includeDirectories{false};
    std::atomic<bool> allDrives{false};
    std::atomic<int64_t> indexedFileCount{0};
    std::atomic<uint64_t> indexRevision{0};

    std::mutex lastErrorLock;
    std::string lastError;               // guarded by lastErrorLock
    ErrorSource lastErrorSource = ErrorSource::Engine;  // guarded by lastErrorLock

    // Serialises starts, loads, unloads and a job's publication of its result,
    // so the flags always end as the last of them left them. Taken before
    // indexLock; never held during a build.
    std::mutex controlLock;

private:
    friend class IndexReadView;
    friend class IndexWriteView;
    friend class IndexCommitView;
    std::shared_mutex indexLock;
    InstalledIndex index;
};

// Created on first use, never destroyed: hosts may load the engine without
// running its start-up code, and threads may outlive process teardown.
EngineState& engineState();
