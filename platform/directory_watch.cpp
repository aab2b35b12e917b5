/*
 * Routes each directory watch either to a provider installed for the root's drive letter or to the
 * native watcher. Opening decides the route and leaves it in the watch as a reader or a native
 * handle, which reading and closing then follow. The provider table and the folder limits are
 * shared by the whole process.
 */
#include "platform/directory_watch.h"

#include <atomic>
#include <thread>
#include <utility>

#include "base/win32_errors.h"
#include "platform/letter_slots.h"
#include "platform/native_directory_watch.h"

namespace {

LetterSlots<WatchProvider>& watchProviders() {
    // Never destroyed, so code still running during static destruction can use the table.
    static LetterSlots<WatchProvider>* table = new LetterSlots<WatchProvider>();
    return *table;
}

struct WatchLimit {
    std::atomic<size_t> folders{0};
    std::atomic<int64_t> rewalkMs{60 * 1000};
};

WatchLimit& watchLimit() {
    static WatchLimit* limit = new WatchLimit();
    return *limit;
}

}  // namespace

void setFolderWatchLimit(size_t folders, std::chrono::milliseconds rewalk) {
    watchLimit().folders = folders;
    watchLimit().rewalkMs = rewalk.count();
}

size_t folderWatchLimit() { return watchLimit().folders.load(); }

std::chrono::milliseconds unwatchedRewalkPeriod() { return std::chrono::milliseconds(watchLimit().rewalkMs.load()); }

void installWatchProvider(char16_t letter, std::shared_ptr<WatchProvider> provider) {
    watchProviders().set(letter, std::move(provider));
}

void removeWatchProvider(char16_t letter) { installWatchProvider(letter, nullptr); }

DirectoryWatch::~DirectoryWatch() { closeDirectoryWatch(*this); }

uint32_t openDirectoryWatch(std::u16string_view root, DirectoryWatch& watch) {
    // Closing first lets one watch object be opened again without losing the native handle it
    // held.
    closeDirectoryWatch(watch);
    watch.root = std::u16string(root);
    // An empty root looks up '?', which has no letter slot, so it goes to the native watcher. A
    // provider's failure code is returned as it is, with no second try at the native watcher.
    if (std::shared_ptr<WatchProvider> provider = watchProviders().get(root.empty() ? u'?' : root[0])) {
        WatchReader reader;
        const uint32_t code = provider->open ? provider->open(root, reader) : 0;
        if (code == 0) {
            // A provider that sets no reader gets one that sleeps for the whole timeout and
            // reports no change, so a caller polling in a loop doesn't spin.
            watch.reader = reader ? std::move(reader) : [](std::vector<DirectoryChange>&, std::chrono::milliseconds timeout) {
                std::this_thread::sleep_for(timeout);
                return 0u;
            };
            watch.kind = "provider";
        }
        return code;
    }
    uint32_t code = 0;
    watch.native = openNativeWatch(root, code, watch.warning, watch.kind);
    // A null native watch with code 0 still has to count as a failure, hence the substitute code.
    return watch.native != nullptr ? 0 : (code != 0 ? code : win32_error::notSupported);
}

// Closing twice is harmless because the handle is cleared after the first time; root keeps its
// value.
void closeDirectoryWatch(DirectoryWatch& watch) {
    if (watch.native != nullptr) closeNativeWatch(watch.native);
    watch.native = nullptr;
    watch.reader = nullptr;
    watch.warning.clear();
    watch.kind = "";
}

uint32_t readDirectoryChanges(DirectoryWatch& watch, std::vector<DirectoryChange>& changes,
                              std::chrono::milliseconds timeout) {
    if (watch.reader) return watch.reader(changes, timeout);
    if (watch.native == nullptr) return win32_error::invalidHandle;
    return readNativeWatch(watch.native, changes, timeout, watch.warning);
}
