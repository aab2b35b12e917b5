/*
 * Creates a temp folder named after the process, so that parallel test programs stay apart, and
 * makes it the data home until TearDown() deletes it.
 */
#include "tests/support/private_trash.h"

#include <cstdlib>
#include <string>

#if !defined(_WIN32)
#include <unistd.h>
#endif

namespace fs = std::filesystem;

void PrivateTrash::SetUp() {
#if !defined(_WIN32)
    folder_ = fs::temp_directory_path() / ("kestrion-trash-" + std::to_string(::getpid()));
    fs::create_directories(folder_);
    setenv("XDG_DATA_HOME", folder_.c_str(), 1);
#endif
}

void PrivateTrash::TearDown() {
    std::error_code ignored;
    // The folder is empty when SetUp() set none, as on Windows.
    if (!folder_.empty()) fs::remove_all(folder_, ignored);
}

fs::path PrivateTrash::trashFiles() {
#if defined(_WIN32)
    return {};
#else
    const char* home = std::getenv("XDG_DATA_HOME");
    return home ? fs::path(home) / "Trash" / "files" : fs::path();
#endif
}
