// The only ways to reach the installed index: a view holds indexLock for its
// lifetime (shared to read, exclusive to write), so no code can touch the
// index without the lock. unlock() releases it early; the view must not be
// used after that.
#pragma once

#include <atomic>
#include <cassert>
#include <mutex>
#include <shared_mutex>

#include "engine/core/engine_state.h"

class IndexReadView {
public:
    explicit IndexReadView(EngineState& state) : lock_(state.indexLock), index_(&state.index) {}
    IndexReadView(const IndexReadView&) = delete;
    IndexReadView& operator=(const IndexReadView&) = delete;

    const InstalledIndex& operator*() const {
        assert(lock_.owns_lock());
        return *index_;
    }
    const InstalledIndex* operator->() const { return &**this; }
    void unlock() { lock_.unlock(); }

private:
    std::shared_lock<std::shared_mutex> lock_;
    const InstalledIndex* index_;
};

class IndexWriteView {
public:
    explicit IndexWriteView(EngineState& state) : lock_(state.indexLock), index_(&state.index) {}
    IndexWriteView(const IndexWriteView&) = delete;
    IndexWriteView& operator=(const IndexWriteView&) = delete;

    InstalledIndex& operator*() const {
        assert(lock_.owns_lock());
        return *index_;
    }
    InstalledIndex* operator->() const { return &**this; }
    void unlock() { lock_.unlock(); }

private:
    std::unique_lock<std::shared_mutex> lock_;
    InstalledIndex* index_;
};

// How a change reaches the installed index: an exclusive view whose writer
// says when it changed the index (changed()). Closing the view then sets
// indexedFileCount to the new count, advances indexRevision (searches that
// narrow the last one's matches rely on it) and raises mark, a live
// session's changed flag, all before the lock goes: no reader sees a change
// without its revision, and an unload that sees the flag also saves it.
class IndexCommitView {
public:
    explicit IndexCommitView(EngineState& state, std::atomic<bool>* mark = nullptr)
        : state_(state), lock_(state.indexLock), mark_(mark) {}
    IndexCommitView(const IndexCommitView&) = delete;
    IndexCommitView& operator=(const IndexCommitView&) = delete;
    ~IndexCommitView() { close(); }

    InstalledIndex& operator*() const {
        assert(lock_.owns_lock());
        return state_.index;
    }
    InstalledIndex* operator->() const { return &**this; }
    // The revision before this view's change, for a writer that planned
    // under a shared lock and must know whether another came between.
    uint64_t revision() const { return state_.indexRevision.load(); }
    void changed() { changed_ = true; }

    // Commits (when changed) and releases the lock; the view must not be
    // used after that. Whether it committed a change.
    bool close() {
        if (!lock_.owns_lock()) return false;
        if (changed_) {
            state_.indexedFileCount.store(static_cast<int64_t>(entryCount(state_.index)));
            state_.indexRevision.fetch_add(1);
            if (mark_ != nullptr) mark_->store(true);
        }
        lock_.unlock();
        return changed_;
    }

private:
    EngineState& state_;
    std::unique_lock<std::shared_mutex> lock_;
    std::atomic<bool>* mark_;
    bool changed_ = false;
};
