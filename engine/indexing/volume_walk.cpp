/*
 * Builds an index from folder listings, without recursion. Once the root has proved readable, a
 * stack of full paths drives the loop: a folder is popped and listed, its subfolders are pushed
 * and its entries become records. These gather in a local vector that moves into the index only at
 * the end, so a cancelled walk leaves no partial result.
 */
#include "engine/indexing/volume_walk.h"

#include <utility>
#include <vector>

#include "base/file_categories.h"
#include "base/path_text.h"
#include "engine/core/errors.h"
#include "engine/index/record_details.h"
#include "platform/files.h"
#include "platform/folder_listing.h"
#include "platform/system_errors.h"

namespace {

// Windows' code for a path that is not a folder; a root that exists as a file
// leaves no failure code of its own.
constexpr uint32_t notAFolderCode = 267;

bool endsWithSeparator(std::u16string_view path) { return !path.empty() && path.back() == u'\\'; }

}  // namespace

bool walkRootReadable(std::u16string_view rootPath, std::string& errorText) {
    FileAttributes rootAttributes;
    const bool readable = readFileAttributes(rootPath, rootAttributes);
    if (readable && rootAttributes.isDirectory) return true;
    // The system's last error describes this root only if the read itself failed.
    const uint32_t code = readable ? notAFolderCode : lastSystemError();
    errorText = platformFailureMessage("Fallback indexing failed because drive root is not accessible.", code);
    return false;
}

bool indexVolumeWalk(char16_t driveLetter, FileIndex& index, bool includeDirectories, const WorkTicket& ticket,
                     bool& cancelled, std::string& errorText) {
    const std::u16string root{driveLetter, u':', u'\\'};
    return indexFolderWalk(root, index, includeDirectories, ticket, cancelled, errorText);
}

bool indexFolderWalk(std::u16string_view rootPath, FileIndex& index, bool includeDirectories, const WorkTicket& ticket,
                     bool& cancelled, std::string& errorText) {
    // This also resets index.rootPath, so rootPath must not be a view of it.
    index = FileIndex{};
    cancelled = false;
    if (!walkRootReadable(rootPath, errorText)) return false;

    std::vector<FileRecord> records;
    records.reserve(240000);
    std::vector<std::u16string> folders;
    folders.reserve(8192);
    folders.emplace_back(rootPath);

    size_t namesLeftOut = 0;
    FolderListing listing(true);
    std::u16string path;  // folder, separator, entry name: rebuilt per entry in one buffer
    FolderEntry entry;
    while (!folders.empty()) {
        if (ticket.superseded()) {
            cancelled = true;
            return false;
        }
        // Moved out before the pop, because the pushes below may reallocate the stack.
        const std::u16string folder = std::move(folders.back());
        folders.pop_back();
        // A folder that cannot be listed (access denied, gone) is left out silently.
        if (!listing.open(folder)) continue;

        path = folder;
        if (!endsWithSeparator(path)) path += u'\\';
        // The length each entry cuts path back to: 3 for X:\, 5 for X:\a once its separator is
        // added.
        const size_t prefix = path.size();
        while (listing.next(entry)) {
            if (ticket.superseded()) {
                listing.close();
                cancelled = true;
                return false;
            }
            // Following these would walk the same folder or its parent again.
            if (entry.name == u"." || entry.name == u"..") continue;
            path.resize(prefix);
            path += entry.name;
            // Pushed before the includeDirectories test, whose continue would otherwise cut off
            // the whole subtree.
            if (entry.isDirectory && !entry.isReparsePoint) folders.push_back(path);
            if (entry.isDirectory && !includeDirectories) continue;

            FileRecord& record = records.emplace_back();
            // The new record is already counted, so references run from 1.
            record.fileReference = records.size();
            record.path = path;
            record.extension = extensionOf(entry.name);
            record.isDirectory = entry.isDirectory;
            record.category = classifyExtension(entry.isDirectory, record.extension);
            // Folders carry their times as files do (size 0), so a date filter judges them too.
            if (entry.detailsKnown) {
                setRecordDetails(record, entry.isDirectory ? 0 : entry.size, entry.creationTime, entry.lastWriteTime);
            }
            // Skipped folders never get here, so a multiple of 4096 is reported once.
            if (records.size() % 4096 == 0) ticket.reportProgress(static_cast<int64_t>(records.size()));
        }
        namesLeftOut += listing.leftOut();
        listing.close();
    }

    index.records = std::move(records);
    index.rootPath = rootPath;
    index.namesLeftOut = namesLeftOut;
    return true;
}
