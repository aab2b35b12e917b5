#include "tests/support/simulated_folder_watch.h"

#include <condition_variable>
#include <filesystem>
#include <mutex>
#include <vector>

#include "platform/directory_watch.h"

struct SimulatedWatchState {
    std::mutex lock;
    std::condition_variable arrived;
    std::vector<DirectoryChange> queued;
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
    provider->open = [weak](std::u16string_view) -> uint32_t {
        auto state = weak.lock();
        if (!state) return 21;
        std::unique_lock<std::mutex> guard(state->lock);
        state->arrived.wait(guard, [&] { return !state->openHeld; });
        ++state->opens;
        return state->openCode;
    };
    provider->read = [weak](std::vector<DirectoryChange>& changes, std::chrono::milliseconds timeout) -> uint32_t {
        auto state = weak.lock();
        if (!state) return 21;  // ERROR_NOT_READY: the source is gone
        std::unique_lock<std::mutex> guard(state->lock);
        state->arrived.wait_for(guard, timeout, [&] { return !state->queued.empty(); });
        changes.insert(changes.end(), state->queued.begin(), state->queued.end());
        state->queued.clear();
        return 0;
    };
    installWatchProvider(tree.letter(), provider);
}

SimulatedFolderWatch::~SimulatedFolderWatch() { removeWatchProvider(tree_.letter()); }

namespace {

void report(SimulatedWatchState& state, std::vector<DirectoryChange> changes) {
    std::lock_guard<std::mutex> guard(state.lock);
    state.queued.insert(state.queued.end(), changes.begin(), changes.end());
    state.arrived.notify_all();
}

}  // namespace

void SimulatedFolderWatch::writeFile(std::string_view relative, std::string_view content) {
    tree_.writeFile(relative, content);
    report(*state_, {{tree_.enginePath(parentOf(relative)), false}});
}

void SimulatedFolderWatch::makeFolder(std::string_view relative) {
    tree_.makeFolder(relative);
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
    if (std::filesystem::is_directory(tree_.nativePath(to))) changes.push_back({tree_.enginePath(to), true});
    report(*state_, changes);
}

void SimulatedFolderWatch::overflow() {
    std::lock_guard<std::mutex> guard(state_->lock);
    state_->queued.clear();
    state_->queued.push_back({tree_.engineRoot(), true});
    state_->arrived.notify_all();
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
