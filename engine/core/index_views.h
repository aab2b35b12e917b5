// The only ways to reach the installed index: a view holds indexLock for its
// lifetime (shared to read, exclusive to write), so no code can touch the
// index without the lock. unlock() releases it early; the view must not be
// used after that.
#pragma once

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
