/*
 * Watches a whole folder tree with one overlapped ReadDirectoryChangesW request at a time.
 * openNativeWatch opens the folder and issues the first request; readNativeWatch waits for it,
 * turns the filled buffer into changes and issues the next. Each change pairs a folder with a flag
 * that is set when everything beneath it may be new or unknown. The event, OVERLAPPED and buffer
 * in NativeWatch belong to the pending request, so they must stay in place until it completes or
 * the destructor has cancelled it.
 */
#include <windows.h>

#include <string>
#include <vector>

#include "platform/native_directory_watch.h"
#include "platform/native_path.h"

namespace {

// Bursts (an unpacked archive) fit without overflow; network shares take at
// most 64 KiB and refuse a larger buffer with ERROR_INVALID_PARAMETER.
constexpr DWORD largeBuffer = 1024 * 1024;
constexpr DWORD networkBuffer = 64 * 1024;
constexpr DWORD notifyFilter = FILE_NOTIFY_CHANGE_FILE_NAME | FILE_NOTIFY_CHANGE_DIR_NAME |
                               FILE_NOTIFY_CHANGE_SIZE | FILE_NOTIFY_CHANGE_LAST_WRITE |
                               FILE_NOTIFY_CHANGE_CREATION;

std::u16string parentOf(const std::u16string& path) {
    const size_t slash = path.rfind(u'\\');
    if (slash == std::u16string::npos) return {};
    // A drive root keeps its backslash: "C:\a.txt" gives "C:\", while "C:\dir\a.txt" gives
    // "C:\dir".
    if (slash == 2 && path.size() > 1 && path[1] == u':') return path.substr(0, 3);
    return path.substr(0, slash);
}

}  // namespace

struct NativeWatch {
    HANDLE folder = INVALID_HANDLE_VALUE;
    HANDLE event = nullptr;
    OVERLAPPED overlapped{};
    std::vector<DWORD> buffer;  // DWORD-aligned, as the call requires
    // True while the system may still write to buffer and overlapped; neither may be moved,
    // resized or freed then.
    bool pending = false;
    std::u16string root;

    ~NativeWatch() {
        if (pending) {
            CancelIoEx(folder, &overlapped);
            DWORD ignored = 0;
            // Cancelling only asks. This waits until the request has really ended, or the system
            // could write into freed memory.
            GetOverlappedResult(folder, &overlapped, &ignored, TRUE);
        }
        if (folder != INVALID_HANDLE_VALUE) CloseHandle(folder);
        if (event != nullptr) CloseHandle(event);
    }
};

namespace {

DWORD issueRead(NativeWatch& watch) {
    ResetEvent(watch.event);
    watch.overlapped = OVERLAPPED{};
    watch.overlapped.hEvent = watch.event;
    for (;;) {
        const DWORD bytes = static_cast<DWORD>(watch.buffer.size() * sizeof(DWORD));
        if (ReadDirectoryChangesW(watch.folder, watch.buffer.data(), bytes, TRUE, notifyFilter, nullptr,
                                  &watch.overlapped, nullptr)) {
            watch.pending = true;
            return 0;
        }
        const DWORD code = GetLastError();
        // Shrinks at most once: a retry with 65536 bytes that fails the same way no longer passes
        // this test, and the code is returned.
        if (code == ERROR_INVALID_PARAMETER && bytes > networkBuffer) {
            watch.buffer.assign(networkBuffer / sizeof(DWORD), 0);
            continue;
        }
        return code;
    }
}

void collect(NativeWatch& watch, DWORD bytes, std::vector<DirectoryChange>& changes) {
    const char* data = reinterpret_cast<const char*>(watch.buffer.data());
    for (DWORD offset = 0;;) {
        const auto* info = reinterpret_cast<const FILE_NOTIFY_INFORMATION*>(data + offset);
        std::u16string path = watch.root;
        // A root such as "C:\" already ends in a backslash and gets no second one.
        if (path.empty() || path.back() != u'\\') path += u'\\';
        // FileNameLength counts bytes and the name has no terminating null: 10 bytes are 5 units.
        path.append(reinterpret_cast<const char16_t*>(info->FileName), info->FileNameLength / sizeof(WCHAR));
        // Reported for each action, so the old-name and new-name entries of a rename both mark
        // their parent folder.
        changes.push_back({parentOf(path), false});
        if (info->Action == FILE_ACTION_ADDED || info->Action == FILE_ACTION_RENAMED_NEW_NAME) {
            // A folder that appears may arrive with its contents (moved in).
            const DWORD attributes = GetFileAttributesW(toNativePath(path).c_str());
            if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) &&
                !(attributes & FILE_ATTRIBUTE_REPARSE_POINT)) {
                changes.push_back({path, true});
            }
        }
        // Entries are chained by byte distances from one to the next. A distance of 0 ends the
        // chain, and so does one that would leave the bytes returned.
        if (info->NextEntryOffset == 0 || offset + info->NextEntryOffset >= bytes) break;
        offset += info->NextEntryOffset;
    }
}

}  // namespace

NativeWatch* openNativeWatch(std::u16string_view root, uint32_t& code, std::string&, const char*& kind) {
    auto watch = std::make_unique<NativeWatch>();
    watch->root = std::u16string(root);
    const NativePath native = toNativePath(root);
    watch->folder = CreateFileW(native.c_str(), FILE_LIST_DIRECTORY,
                                FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                                FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OVERLAPPED, nullptr);
    if (watch->folder == INVALID_HANDLE_VALUE) {
        code = GetLastError();
        return nullptr;
    }
    watch->event = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    if (watch->event == nullptr) {
        // Here and on the failures below, the unique_ptr's destructor closes what was already
        // opened.
        code = GetLastError();
        return nullptr;
    }
    watch->buffer.assign(largeBuffer / sizeof(DWORD), 0);
    // Issued before returning, so changes are recorded from now on and not only from the first
    // readNativeWatch.
    if (const DWORD failed = issueRead(*watch); failed != 0) {
        code = failed;
        return nullptr;
    }
    kind = "ReadDirectoryChangesW";
    return watch.release();
}

void closeNativeWatch(NativeWatch* watch) { delete watch; }

uint32_t readNativeWatch(NativeWatch* watch, std::vector<DirectoryChange>& changes, std::chrono::milliseconds timeout,
                         std::string&) {
    // An earlier call may have ended with no request outstanding, when its closing issueRead
    // failed or the request itself did.
    if (!watch->pending) {
        if (const DWORD failed = issueRead(*watch); failed != 0) return failed;
    }
    // On a timeout the request stays pending and the next call waits for the same one, so 0 with
    // no changes added is an ordinary result.
    if (WaitForSingleObject(watch->event, static_cast<DWORD>(timeout.count())) != WAIT_OBJECT_0) return 0;
    DWORD bytes = 0;
    const BOOL ok = GetOverlappedResult(watch->folder, &watch->overlapped, &bytes, FALSE);
    watch->pending = false;
    const DWORD code = ok ? 0 : GetLastError();
    if (code == ERROR_NOTIFY_ENUM_DIR || (ok && bytes == 0)) {
        // The buffer overflowed: what changed is unknown, so the drive is walked again.
        changes.push_back({watch->root, true});
    } else if (!ok) {
        return code;
    } else {
        // Must come before the next issueRead, which hands the same buffer back to the system.
        collect(*watch, bytes, changes);
    }
    // Ask again at once, so changes made meanwhile queue in the system.
    if (const DWORD failed = issueRead(*watch); failed != 0) return failed;
    return 0;
}
