/*
 * Pins down where the cache file goes: cacheFileName builds the name from the request, and
 * cacheFolder picks the folder from environment variables or, failing those, beside the
 * executable. The folder tests set the variables through ScopedEnvironment before asking, and the
 * last one saves and loads a real file in the fallback folder.
 */
#include "engine/cache/cache_location.h"

#include <gtest/gtest.h>

#include "engine/cache/index_cache.h"
#include "platform/environment.h"
#include "tests/support/cache_folder.h"

namespace fs = std::filesystem;

namespace {

TEST(CacheLocation, FileNamesFollowTheRequest) {
    const struct {
        char16_t letter;
        bool includeDirectories;
        bool allDrives;
        const char16_t* name;
    } cases[] = {
        {u'C', true, false, u"index-C-with-dirs.bin"},
        {u'd', false, false, u"index-D-files-only.bin"},
        {u'C', false, true, u"index-all-drives-files-only.bin"},
        {u'E', true, true, u"index-all-drives-with-dirs.bin"},
        // Never a separator or dot-dot in the name, whatever the caller passes.
        {u'/', true, false, u"index-C-with-dirs.bin"},
        {u'.', false, false, u"index-C-files-only.bin"},
    };
    for (const auto& c : cases) {
        // The letter is put in upper case, replaced by C when it is no letter, and left out
        // altogether for all drives.
        EXPECT_EQ(cacheFileName(c.letter, c.includeDirectories, c.allDrives), c.name);
    }
}

TEST(CacheLocation, FolderFallsBackFromUserCacheToExecutableToTemp) {
    TempTree tree;
    const fs::path base = tree.nativePath();
    const fs::path beside = executablePath().value().parent_path() / "Cache";
    const std::u16string tooLong = (base / std::string(260, 'x')).u16string();
    // Fills up to exactly 259 units, the longest value accepted: a base of 40 units gets a slash
    // and 218 more. The base must be under 259 units, or the subtraction wraps.
    const std::u16string justFits = base.u16string() + u"/" + std::u16string(259 - base.u16string().size() - 1, u'y');
    ASSERT_EQ(justFits.size(), 259u);

    const struct {
        const char* name;
        std::optional<std::u16string> value;
        fs::path expected;
    } cases[] = {
        {"set", base.u16string(), base / "Kestrion" / "Cache"},
        {"259 units", justFits, fs::path(justFits) / "Kestrion" / "Cache"},
        {"260 or more units", tooLong, beside},
        {"unset", std::nullopt, beside},
    };
    for (const auto& c : cases) {
        ScopedEnvironment environment;
        environment.set(cacheBaseVariable(), c.value);
#if !defined(_WIN32)
        environment.set(u"HOME", std::nullopt);  // ~/.cache is the next choice on POSIX
#endif
        EXPECT_EQ(cacheFolder(), c.expected) << c.name;
    }
}

#if !defined(_WIN32)
TEST(CacheLocation, PosixUsesHomeCacheWhenXdgIsUnsetOrRelative) {
    for (const char16_t* xdg : {static_cast<const char16_t*>(nullptr), u"relative/cache"}) {
        ScopedEnvironment environment;
        // Null must become nullopt here, because building a u16string from a null pointer is
        // undefined.
        environment.set(u"XDG_CACHE_HOME", xdg ? std::optional<std::u16string>(xdg) : std::nullopt);
        environment.set(u"HOME", u"/home/someone");
        EXPECT_EQ(cacheFolder(), fs::path("/home/someone/.cache/Kestrion/Cache"));
    }
}
#endif

TEST(CacheLocation, WithoutUserCacheTheFileLandsBesideTheExecutable) {
    ScopedEnvironment environment;
    environment.set(cacheBaseVariable(), std::nullopt);
#if !defined(_WIN32)
    environment.set(u"HOME", std::nullopt);
#endif
    const fs::path folder = executablePath().value().parent_path() / "Cache";
    const fs::path file = folder / "index-Y-files-only.bin";
    std::error_code ignored;
    // A file left by an earlier run would make the exists check below pass without a save. The
    // error code keeps a failed removal from throwing.
    fs::remove(file, ignored);

    FileIndex index;
    index.driveLetter = u"Y";
    ASSERT_TRUE(saveIndexCache(index));
    EXPECT_TRUE(fs::exists(file));
    EXPECT_TRUE(loadIndexCache(u'Y', false, false).has_value());
    fs::remove(file, ignored);
    fs::remove(folder, ignored);  // only when nothing else is in it
}

}  // namespace
