// Folder listing through the platform: the entries of one folder with the
// two attributes a walk needs, and no per-entry attribute query where the
// system's listing already tells the type.
//
// Both open the folder through the handle walk (handle_walk.h), never by
// its path. Windows lists the opened folder with GetFileInformationByHandleEx
// (full directory information, 64 KiB batches), which gives each entry's
// size and times with its name at no extra cost.
// POSIX reads getdents64 with d_type and stats only entries of unknown type
// and symbolic links, unless the listing is asked for details: then every
// entry gets one statx relative to the open folder (as readFileAttributes
// would answer for it). It reports symbolic links as reparse points (a link
// to a folder as a folder, as Windows reports a directory link) and does not
// list mounts of virtual file systems (proc, sysfs, devtmpfs, ...), whose
// contents are not files.
//
// Names that an engine path cannot carry one to one are not listed, so a
// walk leaves them and their subtrees out: on Windows names with a lone
// surrogate (no UTF-8 form), on POSIX names with bytes that are not UTF-8 or
// with a backslash (the engine's separator).
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

struct FolderEntry {
    // Valid until the next call on the listing that filled it.
    std::u16string_view name;
    bool isDirectory = false;
    bool isReparsePoint = false;
    // Set where the listing carries size and times (Windows, and POSIX when
    // asked for details); the same values readFileAttributes gives for the
    // entry (size 0 for a folder).
    bool detailsKnown = false;
    uint64_t size = 0;
    uint64_t creationTime = 0;   // 100 ns ticks since 1601
    uint64_t lastWriteTime = 0;  // 100 ns ticks since 1601
};

// One listing at a time; reusable for folder after folder, so its buffers are
// allocated once per walk.
class FolderListing {
public:
    // withDetails: every entry with its size and times, also where the
    // system's listing does not carry them (POSIX: one statx per entry).
    explicit FolderListing(bool withDetails = false);
    ~FolderListing();
    FolderListing(const FolderListing&) = delete;
    FolderListing& operator=(const FolderListing&) = delete;

    // Starts listing a Windows-form folder path, closing any previous one.
    // False (lastSystemError set) when it cannot be listed.
    bool open(std::u16string_view folder);
    // The next entry, "." and ".." included where the system gives them;
    // false at the end or when reading stops with an error.
    bool next(FolderEntry& entry);
    // Names passed over since open because no engine path can carry them; a
    // folder delete must not start on a folder it cannot empty.
    size_t leftOut() const;
    void close();

    struct State;

private:
    std::unique_ptr<State> state_;
};
