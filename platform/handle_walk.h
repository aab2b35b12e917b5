// Reaching an item of a drive through folder handles, never through a full
// path string: from the drive's own folder one component at a time, and no
// component is followed when it is a link (on Windows: a reparse point that
// names another item). A folder swapped for a link while the engine works
// therefore cannot lead it out of the drive's folder: the walk stops at the
// link, and what it acts on afterwards is relative to a folder it verified.
// Delete, the Recycle Bin, content reads, duplicate reads and folder
// listings all open through here.
//
// POSIX: openat2 with RESOLVE_BENEATH | RESOLVE_NO_SYMLINKS from the drive's
// folder where the kernel has it, else openat with O_NOFOLLOW | O_DIRECTORY
// per component. Windows: NtCreateFile relative to the folder before, with
// FILE_OPEN_REPARSE_POINT, and the attributes of each opened folder checked.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// Which file an open handle holds: volume serial and file index on Windows,
// st_dev and st_ino on POSIX. Two paths with one identity are one file.
struct FileIdentity {
    uint64_t volume = 0;
    uint64_t file = 0;
    bool operator==(const FileIdentity&) const = default;
};

// One open folder, verified to be a folder and no link; closed with it.
class FolderHandle {
public:
    static constexpr intptr_t closed = -1;

    FolderHandle() = default;
    explicit FolderHandle(intptr_t handle) : handle_(handle) {}
    ~FolderHandle() { reset(); }
    FolderHandle(FolderHandle&& other) noexcept : handle_(other.handle_) { other.handle_ = closed; }
    FolderHandle& operator=(FolderHandle&& other) noexcept;
    FolderHandle(const FolderHandle&) = delete;
    FolderHandle& operator=(const FolderHandle&) = delete;

    bool isOpen() const { return handle_ != closed; }
    intptr_t native() const { return handle_; }  // a descriptor, or a HANDLE
    void reset(intptr_t handle = closed);
    // Gives up the handle to a caller that closes it.
    intptr_t release() {
        const intptr_t handle = handle_;
        handle_ = closed;
        return handle;
    }

private:
    intptr_t handle_ = closed;
};

// The parts below the drive root of a Windows-form path ("T:\a\b" gives a
// and b; either separator); false unless it is a drive root followed by
// parts none of which is empty, "." or "..".
bool splitBeneathRoot(std::u16string_view path, std::vector<std::u16string_view>& parts);

// The folder that holds path's item ("T:\" for "T:\a") and the item's
// name; false for a drive root or a path splitBeneathRoot refuses.
bool splitParent(std::u16string_view path, std::u16string_view& parent, std::u16string& name);

// A drive's own folder kept open by a caller that walks folder after folder
// (a listing reused over a whole tree), so each walk need not open it again.
struct DriveRootCache {
    std::string key;  // which drive folder root holds
    FolderHandle root;
};

// Opens the folder at a Windows-form path: a drive root ("T:\") or a folder
// below it, with no empty, "." or ".." part. False with lastSystemError set:
// 1921 when a part is a link, 3 when a part is no folder, 2 when one is
// missing, or the system's code.
bool openFolderBeneath(std::u16string_view folder, FolderHandle& handle, DriveRootCache* cache = nullptr);

// Opens the folder that holds the item at path (not a drive root) the same
// way and gives the item's name in it.
bool openParentBeneath(std::u16string_view path, FolderHandle& parent, std::u16string& name);

struct ItemLook {
    bool isDirectory = false;
    bool isLink = false;  // as files.h's FileAttributes::isLink
    FileIdentity identity;
};

// Looks at the named item of an open folder as itself (a link not followed).
// False with lastSystemError set when it cannot.
bool lookAtItem(const FolderHandle& parent, std::u16string_view name, ItemLook& look);

// Lets a test take the per-component walk where the kernel has openat2
// (POSIX; Windows always walks per component).
void setPerComponentWalkForTesting(bool perComponent);
