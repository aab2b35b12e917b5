/*
 * Swaps a folder and a link by renaming. Which of them is in place is read from the disk on each
 * call, not remembered, and file errors are ignored.
 */
#include "tests/support/posix/swapped_folder.h"

#include <system_error>
#include <utility>

namespace fs = std::filesystem;

SwappedFolder::SwappedFolder(fs::path folder, fs::path linkTarget)
    : folder_(std::move(folder)), target_(std::move(linkTarget)) {
    away_ = folder_;
    // Appends to the name, so the folder waits beside its old place: work becomes work.away.
    away_ += ".away";
}

bool SwappedFolder::swapped() const {
    std::error_code ignored;
    return fs::is_symlink(fs::symlink_status(folder_, ignored));
}

void SwappedFolder::swap() {
    std::error_code ignored;
    if (swapped()) {
        fs::remove(folder_, ignored);
        fs::rename(away_, folder_, ignored);
    } else if (fs::exists(fs::symlink_status(folder_, ignored))) {
        fs::rename(folder_, away_, ignored);
        fs::create_directory_symlink(target_, folder_, ignored);
    }
}

void SwappedFolder::restore() {
    if (swapped()) swap();
}
