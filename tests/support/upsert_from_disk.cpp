/*
 * Reads a file's attributes from disk and passes them on; for a folder or an unreadable file it
 * passes null instead.
 */
#include "tests/support/upsert_from_disk.h"

#include <utility>

#include "platform/files.h"

void upsertRecord(InstalledIndex& installed, uint64_t fileReference, uint64_t parentReference, std::u16string path,
                  bool isDirectory) {
    FileAttributes attributes;
    const bool read = !isDirectory && readFileAttributes(path, attributes);
    upsertRecord(installed, fileReference, parentReference, std::move(path), isDirectory, read ? &attributes : nullptr);
}
