/*
 * Wraps the process environment and the path of the running executable in standard library types.
 * Lookups return nullopt when there is nothing to give, and userCacheBase builds on
 * environmentVariable.
 */
#include "platform/environment.h"

#include <windows.h>

#include <string>

namespace {

const wchar_t* wide(const std::u16string& text) { return reinterpret_cast<const wchar_t*>(text.c_str()); }

}  // namespace

std::optional<std::u16string> environmentVariable(std::u16string_view name) {
    const std::u16string key(name);
    const DWORD needed = GetEnvironmentVariableW(wide(key), nullptr, 0);
    // The size includes the null, so 1 is a variable set to empty text; it is reported like one
    // that is not set.
    if (needed <= 1) return std::nullopt;
    std::u16string value(needed, u'\0');
    const DWORD length = GetEnvironmentVariableW(wide(key), reinterpret_cast<wchar_t*>(value.data()), needed);
    // The variable may change between the two calls. On success length leaves out the null and is
    // below needed; a value that has grown returns its new size instead and is dropped.
    if (length == 0 || length >= needed) return std::nullopt;
    value.resize(length);
    return value;
}

void setEnvironmentVariable(std::u16string_view name, std::optional<std::u16string_view> value) {
    const std::u16string key(name);
    if (value) {
        const std::u16string text(*value);
        SetEnvironmentVariableW(wide(key), wide(text));
    } else {
        // A null value removes the variable, while empty text above sets it to empty.
        SetEnvironmentVariableW(wide(key), nullptr);
    }
}

std::optional<std::filesystem::path> executablePath() {
    std::wstring path(MAX_PATH, L'\0');
    for (;;) {
        const DWORD length = GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
        if (length == 0) return std::nullopt;
        if (length < path.size()) {
            path.resize(length);
            return std::filesystem::path(path);
        }
        // Doubling from 260 gives 520, 1040 and so on to 16640 and 33280; a path still cut at
        // 33280 units is given up.
        if (path.size() >= 32768) return std::nullopt;
        path.resize(path.size() * 2);  // truncated: ask again with more room
    }
}

std::optional<std::filesystem::path> userCacheBase() {
    const std::optional<std::u16string> folder = environmentVariable(u"LOCALAPPDATA");
    if (!folder) return std::nullopt;
    return std::filesystem::path(*folder);
}
