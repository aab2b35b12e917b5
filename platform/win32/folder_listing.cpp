#include "platform/folder_listing.h"

#include <windows.h>

#include "base/utf_text.h"
#include "platform/native_path.h"

struct FolderListing::State {
    HANDLE handle = INVALID_HANDLE_VALUE;
    WIN32_FIND_DATAW data{};
    bool pending = false;  // FindFirstFileExW has already filled data
    size_t leftOut = 0;
};

// The listing carries size and times anyway.
FolderListing::FolderListing(bool) : state_(std::make_unique<State>()) {}
FolderListing::~FolderListing() { close(); }

bool FolderListing::open(std::u16string_view folder) {
    close();
    NativePath pattern = toNativePath(folder);
    if (pattern.empty() || pattern.back() != L'\\') pattern += L'\\';
    pattern += L'*';
    // Basic information skips short names; large fetch asks for bigger batches.
    state_->handle = FindFirstFileExW(pattern.c_str(), FindExInfoBasic, &state_->data, FindExSearchNameMatch, nullptr,
                                      FIND_FIRST_EX_LARGE_FETCH);
    state_->pending = state_->handle != INVALID_HANDLE_VALUE;
    state_->leftOut = 0;
    return state_->pending;
}

size_t FolderListing::leftOut() const { return state_->leftOut; }

bool FolderListing::next(FolderEntry& entry) {
    State& s = *state_;
    if (s.handle == INVALID_HANDLE_VALUE) return false;
    // A name with a lone surrogate has no UTF-8 form (it would show as U+FFFD
    // and stand for another file), so it and its subtree are left out.
    for (bool first = true;; first = false) {
        if (!first) ++s.leftOut;
        if (!s.pending && !FindNextFileW(s.handle, &s.data)) return false;
        s.pending = false;
        entry.name = std::u16string_view(reinterpret_cast<const char16_t*>(s.data.cFileName));
        if (!holdsLoneSurrogate(entry.name)) break;
    }
    entry.isDirectory = (s.data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
    entry.isReparsePoint = (s.data.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
    entry.detailsKnown = true;
    entry.size = entry.isDirectory ? 0 : (static_cast<uint64_t>(s.data.nFileSizeHigh) << 32) | s.data.nFileSizeLow;
    entry.creationTime =
        (static_cast<uint64_t>(s.data.ftCreationTime.dwHighDateTime) << 32) | s.data.ftCreationTime.dwLowDateTime;
    entry.lastWriteTime =
        (static_cast<uint64_t>(s.data.ftLastWriteTime.dwHighDateTime) << 32) | s.data.ftLastWriteTime.dwLowDateTime;
    return true;
}

void FolderListing::close() {
    if (state_->handle != INVALID_HANDLE_VALUE) FindClose(state_->handle);
    state_->handle = INVALID_HANDLE_VALUE;
    state_->pending = false;
}
