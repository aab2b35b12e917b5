/*
 * Uses the error_code overload, so a failed lookup gives nullopt, not an exception.
 */
#include "platform/environment.h"

std::optional<std::filesystem::path> temporaryFolder() {
    std::error_code error;
    std::filesystem::path folder = std::filesystem::temp_directory_path(error);
    if (error || folder.empty()) return std::nullopt;
    return folder;
}
