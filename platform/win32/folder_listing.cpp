#include "platform/folder_listing.h"

#include <windows.h>

#include <vector>

#include "base/path_text.h"
#include "base/utf_text.h"
#include "platform/handle_walk.h"

namespace {

// Entries come in large batches, as a large-fetch search would give them.
constexpr DWORD bufferSize = 64 * 1024;

uint64_t ticksOf(const LARGE_INTEGER& time) { return static_cast<uint64_t>(time.QuadPart); }

}  // namespace

struct FolderListing::State {
    FolderHandle folder;
    std::vector<unsigned char> buffer = std::vector<unsigned char>(bufferSize);
    const FILE_FULL_DIR_INFO* entry = nullptr;  // next in the buffer, or null
    bool first = true;
    size_t leftOut = 0;
};

// The listing carries size and times anyway.
FolderListing::FolderListing(bool) : state_(std::make_unique<State>()) {}
FolderListing::~FolderListing() { close(); }

bool FolderListing::open(std::u16string_view folder) {
    close();
    // Through the handle walk: a folder on the way swapped for a junction
    // after it was listed is not entered. The listing reads the opened
    // folder itself, never a path.
    if (!openFolderBeneath(folder, state_->folder)) return false;
    state_->entry = nullptr;
    state_->first = true;
    state_->leftOut = 0;
    return true;
}

size_t FolderListing::leftOut() const { return state_->leftOut; }

bool FolderListing::next(FolderEntry& entry) {
    State& s = *state_;
    if (!s.folder.isOpen()) return false;
    const HANDLE folder = reinterpret_cast<HANDLE>(s.folder.native());
    // A name an engine path cannot carry (a lone surrogate, a backslash of
    // NTFS's POSIX namespace) would stand for another file: it and its
    // subtree are left out.
    for (bool first = true;; first = false) {
        if (!first) ++s.leftOut;
        if (s.entry == nullptr) {
            const auto kind = s.first ? FileFullDirectoryRestartInfo : FileFullDirectoryInfo;
            s.first = false;
            if (!GetFileInformationByHandleEx(folder, kind, s.buffer.data(), bufferSize)) return false;
            s.entry = reinterpret_cast<const FILE_FULL_DIR_INFO*>(s.buffer.data());
        }
        const FILE_FULL_DIR_INFO& found = *s.entry;
        s.entry = found.NextEntryOffset != 0 ? reinterpret_cast<const FILE_FULL_DIR_INFO*>(
                                                   reinterpret_cast<const unsigned char*>(s.entry) + found.NextEntryOffset)
                                             : nullptr;
        entry.name = std::u16string_view(reinterpret_cast<const char16_t*>(found.FileName),
                                         found.FileNameLength / sizeof(wchar_t));
        if (!isHoldableName(entry.name)) continue;
        entry.isDirectory = (found.FileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
        entry.isReparsePoint = (found.FileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
        entry.detailsKnown = true;
        entry.size = entry.isDirectory ? 0 : static_cast<uint64_t>(found.EndOfFile.QuadPart);
        entry.creationTime = ticksOf(found.CreationTime);
        entry.lastWriteTime = ticksOf(found.LastWriteTime);
        return true;
    }
}

void FolderListing::close() {
    state_->folder.reset();
    state_->entry = nullptr;
}
