/*
 * Copies paths unit by unit between char16_t strings and NativePath, leaving separators alone.
 */
#include "platform/native_path.h"

NativePath toNativePath(std::u16string_view path) { return NativePath(path.begin(), path.end()); }

std::u16string fromNativePath(const NativePath& path) { return std::u16string(path.begin(), path.end()); }
