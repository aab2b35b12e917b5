// Directory-change watching for drives that are walked rather than read from
// the MFT: which folders of a tree had entries appear, vanish or get a new
// name. A change names a folder, not a file: the caller lists that folder
// again and reconciles, so a watcher never has to be exact about what
// happened, only about where. When it cannot tell (an overflowed buffer, a
// folder moved in, a folder it could not watch), it reports the folder with
// subtree set, and the caller walks everything below it.
//
// Backends: Windows ReadDirectoryChangesW on the root with subtree watching;
// Linux fanotify reporting folder handles and names on the whole file system
// when the process may (root), else inotify watches per folder, with
// periodic re-walks of the folders the watch limit left out. KESTRION_WATCHER
// =inotify forces the inotify watcher. A provider installed for a drive letter
// answers in place of the operating system (tests install a simulated
// change source this way).
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

struct DirectoryChange {
    std::u16string folder;  // Windows form
    bool subtree = false;   // everything below folder may have changed
};

// Reads one open watch: waits at most timeout, appends changes, and returns 0
// or the code that broke the watch.
using WatchReader = std::function<uint32_t(std::vector<DirectoryChange>& changes, std::chrono::milliseconds timeout)>;

// What a provider answers: open returns 0 or a Win32 error code and sets the
// reader of that watch. Each watch has its own reader, as each system watch
// has its own queue: a watch closing late never takes another's changes.
struct WatchProvider {
    std::function<uint32_t(std::u16string_view root, WatchReader& reader)> open;
};

void installWatchProvider(char16_t letter, std::shared_ptr<WatchProvider> provider);

// Tests reach the inotify watcher's limit without exhausting the system's:
// at most folders watches per watch (0: only the system's limit), and the
// folders left out walked again every rewalk instead of every minute.
void setFolderWatchLimit(size_t folders, std::chrono::milliseconds rewalk = std::chrono::minutes(1));
void removeWatchProvider(char16_t letter);

struct NativeWatch;

// One open watch of a tree; closed when it goes out of scope.
struct DirectoryWatch {
    WatchReader reader;  // set when a provider answers for the drive
    NativeWatch* native = nullptr;
    std::u16string root;
    // Set when the watch covers only part of the tree (the system's limit of
    // watches reached); the uncovered folders are re-walked periodically.
    std::string warning;
    const char* kind = "";  // "fanotify", "inotify", "ReadDirectoryChangesW" or "provider"

    DirectoryWatch() = default;
    DirectoryWatch(const DirectoryWatch&) = delete;
    DirectoryWatch& operator=(const DirectoryWatch&) = delete;
    ~DirectoryWatch();
};

// Watches the tree below root (Windows form, e.g. "C:\"). 0 or the error code.
uint32_t openDirectoryWatch(std::u16string_view root, DirectoryWatch& watch);
void closeDirectoryWatch(DirectoryWatch& watch);

// Waits at most timeout for changes and appends them. 0, or the code of a
// failure that ended the watch.
uint32_t readDirectoryChanges(DirectoryWatch& watch, std::vector<DirectoryChange>& changes,
                              std::chrono::milliseconds timeout);
