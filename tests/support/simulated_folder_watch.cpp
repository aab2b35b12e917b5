/*
 * Carries out changes on a temp tree and hands reports of them to the watches opened on its drive
 * letter. The constructor installs a provider whose open callback gives each accepted watch a
 * queue of its own; the change methods alter the disk first and then append to those queues, which
 * the readers empty. One mutex guards the shared state, and one condition variable wakes both
 * readers waiting for reports and opens waiting to be released.
 */
#include "tests/support/simulated_folder_watch.h"

#include <condition_variable>
#include <filesystem>
#include <memory>
#include <mutex>
#include <vector>

#include "platform/directory_watch.h"

// Each open watch has its own queue, as each system watch does; a report
// goes to every watch still open.
using WatchQueue = std::vector<DirectoryChange>;

struct SimulatedWatchState {
    std::mutex lock;
    std::condition_variable arrived;
    std::vector<std::weak_ptr<WatchQueue>> watches;
    uint32_t openCode = 0;
    bool openHeld = false;
    int opens = 0;
};

namespace {

std::string parentOf(std::string_view relative) {
    const size_t slash = relative.rfind('/');
    return slash == std::string_view::npos ? std::string() : std::string(relative.substr(0, slash));
}

}  // namespace

SimulatedFolderWatch::SimulatedFolderWatch(TempTree& tree)
    : tree_(tree), state_(std::make_shared<SimulatedWatchState>()) {
    auto provider = std::make_shared<WatchProvider>();
    std::weak_ptr<SimulatedWatchState> weak = state_;
    // The callbacks hold the state weakly, so a provider or reader that outlives the source does
    // not keep it alive and gets 21 instead.
    provider->open = [weak](std::u16string_view, WatchReader& reader) -> uint32_t {
        auto state = weak.lock();
        if (!state) return 21;
        std::unique_lock<std::mutex> guard(state->lock);
        // Waiting gives up the lock, so holdOpen and failOpen can still get in. The code is read
        // after the wait, so one set during the hold applies to the held open.
        state->arrived.wait(guard, [&] { return !state->openHeld; });
        // Counted before the refusal below, so refused opens count too, but a held one counts only
        // once released.
        ++state->opens;
        if (state->openCode != 0) return state->openCode;
        auto queue = std::make_shared<WatchQueue>();
        state->watches.push_back(queue);
        // The reader owns the queue and the state only observes it: once the reader is destroyed,
        // the queue expires and gets no more reports.
        reader = [weak, queue](std::vector<DirectoryChange>& changes, std::chrono::milliseconds timeout) -> uint32_t {
            auto state = weak.lock();
            if (!state) return 21;  // ERROR_NOT_READY: the source is gone
            std::unique_lock<std::mutex> guard(state->lock);
            // A timeout with nothing queued is no error: the reader returns 0 and adds no changes.
            state->arrived.wait_for(guard, timeout, [&] { return !queue->empty(); });
            changes.insert(changes.end(), queue->begin(), queue->end());
            queue->clear();
            return 0;
        };
        return 0;
    };
    installWatchProvider(tree.letter(), provider);
}

SimulatedFolderWatch::~SimulatedFolderWatch() { removeWatchProvider(tree_.letter()); }

namespace {

// Calls change on the queue of every watch still open (the caller holds the lock).
template <typename Change>
void forOpenWatches(SimulatedWatchState& state, Change change) {
    // Closed watches are dropped here, at the next report, as nothing tells the state when a
    // reader goes away.
    std::erase_if(state.watches, [](const std::weak_ptr<WatchQueue>& watch) { return watch.expired(); });
    for (const std::weak_ptr<WatchQueue>& watch : state.watches) {
        if (auto queue = watch.lock()) change(*queue);
    }
    state.arrived.notify_all();
}

void report(SimulatedWatchState& state, const std::vector<DirectoryChange>& changes) {
    std::lock_guard<std::mutex> guard(state.lock);
    forOpenWatches(state, [&](WatchQueue& queue) { queue.insert(queue.end(), changes.begin(), changes.end()); });
}

}  // namespace

void SimulatedFolderWatch::writeFile(std::string_view relative, std::string_view content) {
    tree_.writeFile(relative, content);
    report(*state_, {{tree_.enginePath(parentOf(relative)), false}});
}

void SimulatedFolderWatch::makeFolder(std::string_view relative) {
    tree_.makeFolder(relative);
    // The parent's report covers the new name, the subtree report whatever the folder already
    // holds.
    report(*state_, {{tree_.enginePath(parentOf(relative)), false}, {tree_.enginePath(relative), true}});
}

void SimulatedFolderWatch::remove(std::string_view relative) {
    tree_.remove(relative);
    report(*state_, {{tree_.enginePath(parentOf(relative)), false}});
}

void SimulatedFolderWatch::rename(std::string_view from, std::string_view to) {
    std::filesystem::rename(tree_.nativePath(from), tree_.nativePath(to));
    std::vector<DirectoryChange> changes{{tree_.enginePath(parentOf(from)), false},
                                        {tree_.enginePath(parentOf(to)), false}};
    // Asked at the new path, since the old one is gone by now. A rename within one folder reports
    // that folder twice.
    if (std::filesystem::is_directory(tree_.nativePath(to))) changes.push_back({tree_.enginePath(to), true});
    report(*state_, changes);
}

void SimulatedFolderWatch::overflow() {
    std::lock_guard<std::mutex> guard(state_->lock);
    // Replaces the queue instead of adding to it: three unread reports become a single one for the
    // root.
    forOpenWatches(*state_, [&](WatchQueue& queue) { queue.assign(1, {tree_.engineRoot(), true}); });
}

void SimulatedFolderWatch::failOpen(uint32_t code) {
    std::lock_guard<std::mutex> guard(state_->lock);
    state_->openCode = code;
}

void SimulatedFolderWatch::holdOpen(bool held) {
    std::lock_guard<std::mutex> guard(state_->lock);
    state_->openHeld = held;
    state_->arrived.notify_all();
}

int SimulatedFolderWatch::opens() const {
    std::lock_guard<std::mutex> guard(state_->lock);
    return state_->opens;
}
