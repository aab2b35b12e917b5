/*
 * Reports which folders of a tree have changed, through fanotify marks on whole file systems where
 * the kernel grants them and one inotify watch per folder otherwise. openNativeWatch picks the
 * backend once; readNativeWatch then drains that one descriptor and hands each filled buffer to
 * the matching decoder. Both decoders give folders in engine form with a flag: false for a change
 * among that folder's own entries, true for a subtree that has to be walked again. With inotify
 * the map from watch descriptor to folder is live state that the reads themselves update as
 * folders appear, move and vanish, and nothing here locks it.
 */
#include <fcntl.h>
#include <poll.h>
#include <sys/fanotify.h>
#include <sys/inotify.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "base/utf_text.h"
#include "base/win32_errors.h"
#include "platform/folder_listing.h"
#include "platform/native_directory_watch.h"
#include "platform/native_path.h"
#include "platform/posix/errno_codes.h"

namespace {

using Clock = std::chrono::steady_clock;

// The kernel returns whole events only, so the buffer has to hold at least the longest one; the
// extra room lets one read take many.
constexpr size_t eventBufferSize = 256 * 1024;
// Only changes of names are asked for, not writes to files. IN_ONLYDIR and IN_DONT_FOLLOW make the
// add fail when the path has meanwhile become a file or a link.
constexpr uint32_t inotifyMask = IN_CREATE | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO | IN_ONLYDIR |
                                 IN_DONT_FOLLOW | IN_EXCL_UNLINK;
// FAN_ONDIR brings in events about folders and is also set in those events, which is how
// readFanotify tells a new folder from a new file.
constexpr uint64_t fanotifyMask = FAN_CREATE | FAN_DELETE | FAN_MOVED_FROM | FAN_MOVED_TO | FAN_ONDIR;

std::u16string childPath(const std::u16string& folder, std::u16string_view name) {
    std::u16string path = folder;
    if (path.empty() || path.back() != u'\\') path += u'\\';
    path += name;
    return path;
}

// The character after the prefix must be a slash, so /mnt/data2 is not below /mnt/data. The root
// needs its own case because its only slash is already part of the prefix.
bool nativeSameOrBelow(const std::string& path, const std::string& folder) {
    if (folder == "/") return !path.empty() && path[0] == '/';
    return path.compare(0, folder.size(), folder) == 0 && (path.size() == folder.size() || path[folder.size()] == '/');
}

bool engineSameOrBelow(const std::u16string& path, const std::u16string& folder) {
    if (path.compare(0, folder.size(), folder) != 0) return false;
    return path.size() == folder.size() || folder.back() == u'\\' || path[folder.size()] == u'\\';
}

// Mount points below root (from /proc/self/mountinfo, octal escapes undone).
std::vector<std::string> mountPointsBelow(const std::string& root) {
    std::vector<std::string> points;
    std::ifstream mounts("/proc/self/mountinfo");
    std::string line;
    while (std::getline(mounts, line)) {
        size_t start = 0;
        // The mount point is the fifth field, so start ends on the fourth space: in "25 1 8:2 /
        // /mnt/data rw" that is the one before /mnt/data.
        for (int field = 0; field < 4 && start != std::string::npos; ++field) start = line.find(' ', start + 1);
        if (start == std::string::npos) continue;
        const size_t end = line.find(' ', start + 1);
        const std::string raw = line.substr(start + 1, end - start - 1);
        std::string point;
        for (size_t i = 0; i < raw.size(); ++i) {
            if (raw[i] == '\\' && i + 3 < raw.size()) {
                // A space in a mount point is written \040, and 040 in octal is 32. Skipping three
                // more characters here plus the loop's own step passes the whole escape.
                point += static_cast<char>(std::strtol(raw.substr(i + 1, 3).c_str(), nullptr, 8));
                i += 3;
            } else {
                point += raw[i];
            }
        }
        if (point != root && nativeSameOrBelow(point, root)) points.push_back(point);
    }
    return points;
}

}  // namespace

// Owns both descriptors, so deleting it ends the watch; closing an inotify descriptor also drops
// all watches made on it. The fanotify flag tells which group of fields below is in use.
struct NativeWatch {
    bool fanotify = false;
    int fd = -1;
    std::u16string root;
    std::string nativeRoot;
    std::vector<char> buffer = std::vector<char>(eventBufferSize);
    // inotify: what each watch descriptor stands for, and the topmost folders
    // left unwatched when the system's limit was reached.
    std::unordered_map<int, std::u16string> folders;
    std::vector<std::u16string> unwatched;
    Clock::time_point nextRewalk;
    // fanotify: a folder of the file system, for opening folder handles.
    int mountFd = -1;

    ~NativeWatch() {
        if (fd >= 0) ::close(fd);
        if (mountFd >= 0) ::close(mountFd);
    }
};

namespace {

// Watches folder and every folder below it that the walk would enter.
void addInotifyWatches(NativeWatch& watch, const std::u16string& top, std::string& warning) {
    // An explicit stack instead of recursion, so the depth of the tree does not matter.
    std::vector<std::u16string> pending{top};
    FolderListing listing;
    FolderEntry entry;
    while (!pending.empty()) {
        const std::u16string folder = std::move(pending.back());
        pending.pop_back();
        const NativePath native = toNativePath(folder);
        if (native.empty()) continue;
        const size_t limit = folderWatchLimit();
        // The count covers the whole watch, not just this call: with a limit of 2 and two folders
        // in the map, the next one is left unwatched. A limit of 0 sets no cap here.
        const bool limited = limit != 0 && watch.folders.size() >= limit;
        const int wd = limited ? -1 : inotify_add_watch(watch.fd, native.c_str(), inotifyMask);
        if (wd < 0) {
            // When limited is set no system call was made and errno is stale, so it is tested
            // first. Other failures, such as a folder that has vanished, just end this branch.
            if (limited || errno == ENOSPC) {
                // Below this folder nothing is watched: it is walked again instead.
                watch.unwatched.push_back(folder);
                warning =
                    "Live updates watch only part of the drive: the system's limit of folder watches "
                    "(fs.inotify.max_user_watches) was reached; the other folders are walked again every minute.";
            }
            continue;
        }
        // The watch is in place before the folder is listed, so a subfolder made in between shows
        // up in the listing, in an event or in both. Listing first could miss it. Adding the same
        // folder twice is harmless: the kernel returns the same descriptor and the entry is
        // overwritten.
        watch.folders[wd] = folder;
        if (!listing.open(folder)) continue;
        while (listing.next(entry)) {
            // Reparse points are not entered, as they can lead out of the tree or back to a folder
            // above.
            if (!entry.isDirectory || entry.isReparsePoint || entry.name == u"." || entry.name == u"..") continue;
            pending.push_back(childPath(folder, entry.name));
        }
        listing.close();
    }
}

// An inotify watch follows the folder itself, not its path, so after a rename it would go on
// reporting under the old name. For a deleted folder the kernel may have removed the watch
// already; the failing call is ignored.
void forgetInotifyWatches(NativeWatch& watch, const std::u16string& top) {
    for (auto it = watch.folders.begin(); it != watch.folders.end();) {
        if (engineSameOrBelow(it->second, top)) {
            inotify_rm_watch(watch.fd, it->first);
            it = watch.folders.erase(it);
        } else {
            ++it;
        }
    }
    std::erase_if(watch.unwatched, [&](const std::u16string& folder) { return engineSameOrBelow(folder, top); });
}

// Returning false means falling back to inotify. fd and the flag are set only after every required
// step has worked, so a failed attempt leaves the watch fit for that fallback.
bool openFanotify(NativeWatch& watch) {
    const char* forced = std::getenv("KESTRION_WATCHER");
    if (forced != nullptr && std::strcmp(forced, "inotify") == 0) return false;
    // FAN_REPORT_DFID_NAME makes each event carry the parent folder's handle and the entry's name.
    // FAN_NONBLOCK is needed because readNativeWatch reads until nothing is left.
    const int fd = fanotify_init(FAN_CLASS_NOTIF | FAN_CLOEXEC | FAN_NONBLOCK | FAN_REPORT_DFID_NAME,
                                 O_RDONLY | O_CLOEXEC | O_LARGEFILE);
    if (fd < 0) return false;
    // The mark covers the entire file system, so events from outside the root arrive too;
    // folderOfHandle drops those.
    if (fanotify_mark(fd, FAN_MARK_ADD | FAN_MARK_FILESYSTEM, fanotifyMask, AT_FDCWD, watch.nativeRoot.c_str()) != 0) {
        ::close(fd);
        return false;
    }
    // Other file systems mounted below the root have marks of their own;
    // virtual ones refuse and are not walked anyway.
    for (const std::string& point : mountPointsBelow(watch.nativeRoot)) {
        fanotify_mark(fd, FAN_MARK_ADD | FAN_MARK_FILESYSTEM, fanotifyMask, AT_FDCWD, point.c_str());
    }
    watch.mountFd = ::open(watch.nativeRoot.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (watch.mountFd < 0) {
        ::close(fd);
        return false;
    }
    watch.fd = fd;
    watch.fanotify = true;
    return true;
}

// The folder a handle names, in engine form; empty when it is gone or lies
// outside the watched tree.
std::u16string folderOfHandle(NativeWatch& watch, file_handle* handle) {
    const int dirFd = open_by_handle_at(watch.mountFd, handle, O_PATH | O_CLOEXEC);
    if (dirFd < 0) return {};
    char target[PATH_MAX];
    // The kernel shows an open descriptor's current path as a link under /proc/self/fd. readlink
    // adds no terminator, so the returned length bounds the text.
    const std::string link = "/proc/self/fd/" + std::to_string(dirFd);
    const ssize_t length = readlink(link.c_str(), target, sizeof target - 1);
    ::close(dirFd);
    if (length <= 0) return {};
    const std::string path(target, static_cast<size_t>(length));
    if (!nativeSameOrBelow(path, watch.nativeRoot)) return {};
    return fromNativePath(path);
}

// Events follow each other unaligned (names pad them to any length), so
// every header is copied out before it is read.
void readFanotify(NativeWatch& watch, ssize_t length, std::vector<DirectoryChange>& changes) {
    std::unordered_map<std::string, std::u16string> resolved;  // one lookup per folder per read
    const char* data = watch.buffer.data();
    std::vector<uint64_t> handleSpace;  // aligned room for one file_handle
    for (ssize_t offset = 0; offset + static_cast<ssize_t>(sizeof(fanotify_event_metadata)) <= length;) {
        fanotify_event_metadata event;
        std::memcpy(&event, data + offset, sizeof event);
        // A length shorter than the header would stall or misplace the loop, and one past the data
        // would read beyond it; either ends the decoding of this buffer.
        if (event.event_len < sizeof event || offset + static_cast<ssize_t>(event.event_len) > length) break;
        const char* info = data + offset + event.metadata_len;
        const char* end = data + offset + event.event_len;
        offset += event.event_len;
        // The queue ran full and events were lost, with no record of where, so the whole tree has
        // to be walked.
        if (event.mask & FAN_Q_OVERFLOW) {
            changes.push_back({watch.root, true});
            continue;
        }
        while (info + sizeof(fanotify_event_info_header) <= end) {
            fanotify_event_info_header header;
            std::memcpy(&header, info, sizeof header);
            if (header.len == 0 || info + header.len > end) break;
            const size_t handleOffset = offsetof(fanotify_event_info_fid, handle);
            if (header.info_type == FAN_EVENT_INFO_TYPE_DFID_NAME && header.len > handleOffset + sizeof(file_handle)) {
                const char* raw = info + handleOffset;
                file_handle shape;
                std::memcpy(&shape, raw, sizeof shape);
                const size_t handleBytes = sizeof(file_handle) + shape.handle_bytes;
                // The strict comparison leaves at least one byte after the handle for the name.
                if (handleOffset + handleBytes < header.len) {
                    // The count is rounded up to whole words: a handle of 20 bytes gets 20 / 8 + 1
                    // = 3 words, or 24 bytes.
                    handleSpace.assign(handleBytes / sizeof(uint64_t) + 1, 0);
                    std::memcpy(handleSpace.data(), raw, handleBytes);
                    const std::string key(raw, handleBytes);
                    // The name is padded with zero bytes; strnlen stops at the first one and
                    // cannot run past the record.
                    const std::string name(raw + handleBytes, strnlen(raw + handleBytes, header.len - handleOffset - handleBytes));
                    auto found = resolved.find(key);
                    if (found == resolved.end()) {
                        auto* handle = reinterpret_cast<file_handle*>(handleSpace.data());
                        // A failed lookup is kept as an empty string, so it is not tried again
                        // during this read either.
                        found = resolved.emplace(key, folderOfHandle(watch, handle)).first;
                    }
                    const std::u16string& folder = found->second;
                    if (!folder.empty()) {
                        changes.push_back({folder, false});
                        // A folder that is moved in brings contents for which no events come, so
                        // it is reported for a walk as well as its parent.
                        if ((event.mask & FAN_ONDIR) && (event.mask & (FAN_CREATE | FAN_MOVED_TO))) {
                            changes.push_back({childPath(folder, utf8ToWide(name)), true});
                        }
                    }
                }
            }
            info += header.len;
        }
    }
}

void readInotify(NativeWatch& watch, ssize_t length, std::vector<DirectoryChange>& changes, std::string& warning) {
    const char* data = watch.buffer.data();
    for (ssize_t offset = 0; offset + static_cast<ssize_t>(sizeof(inotify_event)) <= length;) {
        // The kernel pads inotify names so that the next header is aligned, which is why it can be
        // read in place here.
        const auto* event = reinterpret_cast<const inotify_event*>(data + offset);
        offset += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
        if (event->mask & IN_Q_OVERFLOW) {
            changes.push_back({watch.root, true});
            continue;
        }
        // The kernel has dropped this watch, because the folder is gone or forgetInotifyWatches
        // removed it; in the latter case the entry is already erased.
        if (event->mask & IN_IGNORED) {
            watch.folders.erase(event->wd);
            continue;
        }
        const auto folder = watch.folders.find(event->wd);
        // Events queued before a watch was removed may still arrive with its old descriptor. A
        // length of 0 means the event concerns the watched folder itself and names no entry.
        if (folder == watch.folders.end() || event->len == 0) continue;
        const std::u16string parent = folder->second;  // the map may change below
        changes.push_back({parent, false});
        if (!(event->mask & IN_ISDIR)) continue;
        const std::u16string child = childPath(parent, utf8ToWide(event->name));
        // A rename inside the tree from C:\a to C:\b comes as two events: the first forgets
        // everything at or below C:\a, the second adds it anew under C:\b.
        if (event->mask & (IN_MOVED_FROM | IN_DELETE)) forgetInotifyWatches(watch, child);
        if (event->mask & (IN_CREATE | IN_MOVED_TO)) {
            // Entries made before the watch existed are found by the walk
            // that this change asks for.
            addInotifyWatches(watch, child, warning);
            changes.push_back({child, true});
        }
    }
}

}  // namespace

NativeWatch* openNativeWatch(std::u16string_view root, uint32_t& code, std::string& warning, const char*& kind) {
    // Held by a unique_ptr until release, so each failing return below closes whatever was opened.
    auto watch = std::make_unique<NativeWatch>();
    watch->root = std::u16string(root);
    watch->nativeRoot = toNativePath(root);
    if (watch->nativeRoot.empty()) {
        code = win32_error::pathNotFound;
        return nullptr;
    }
    if (openFanotify(*watch)) {
        kind = "fanotify";
        return watch.release();
    }
    watch->fd = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    if (watch->fd < 0) {
        code = win32CodeFromErrno(errno);
        return nullptr;
    }
    addInotifyWatches(*watch, watch->root, warning);
    // Both lists empty means the root itself could not be watched. A root that only hit the limit
    // is in unwatched and still counts, since it is walked periodically.
    if (watch->folders.empty() && watch->unwatched.empty()) {
        code = win32_error::pathNotFound;
        return nullptr;
    }
    watch->nextRewalk = Clock::now() + unwatchedRewalkPeriod();
    kind = "inotify";
    return watch.release();
}

void closeNativeWatch(NativeWatch* watch) { delete watch; }

uint32_t readNativeWatch(NativeWatch* watch, std::vector<DirectoryChange>& changes, std::chrono::milliseconds timeout,
                         std::string& warning) {
    // Due folders are added before the poll, so they reach the caller even when it times out. The
    // period is checked only on a call, so a long timeout can delay a walk.
    if (!watch->fanotify && !watch->unwatched.empty() && Clock::now() >= watch->nextRewalk) {
        for (const std::u16string& folder : watch->unwatched) changes.push_back({folder, true});
        watch->nextRewalk = Clock::now() + unwatchedRewalkPeriod();
    }
    pollfd ready{watch->fd, POLLIN, 0};
    const int polled = ::poll(&ready, 1, static_cast<int>(timeout.count()));
    // A signal during the wait counts as a read without events, not as an error.
    if (polled < 0) return errno == EINTR ? 0 : win32CodeFromErrno(errno);
    if (polled == 0) return 0;
    // Reads until the descriptor would block. Changes are appended, so those already in the vector
    // stay.
    for (;;) {
        const ssize_t length = ::read(watch->fd, watch->buffer.data(), watch->buffer.size());
        if (length < 0) {
            if (errno == EAGAIN || errno == EINTR) return 0;
            return win32CodeFromErrno(errno);
        }
        if (length == 0) return 0;
        if (watch->fanotify) readFanotify(*watch, length, changes);
        else readInotify(*watch, length, changes, warning);
    }
}
