// Points the per-user cache folder of this process at a temp folder while a
// test runs, and restores the variables afterwards.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "tests/support/temp_tree.h"

// The variable that names the per-user cache folder on this platform.
const char16_t* cacheBaseVariable();

class ScopedEnvironment {
public:
    ~ScopedEnvironment();
    // Sets (or with nullopt removes) a variable until the scope ends.
    void set(const char16_t* name, std::optional<std::u16string> value);

private:
    std::vector<std::pair<const char16_t*, std::optional<std::u16string>>> saved_;
};

struct ScopedCacheFolder {
    ScopedCacheFolder();
    TempTree tree;
    ScopedEnvironment environment;
    // tree + Kestrion + Cache: where the files of this test go.
    std::filesystem::path folder() const;
};
