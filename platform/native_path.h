// Windows-form engine paths (C:\dir\name) and the operating system's own.
// On Windows they are the same text as wchar_t; on POSIX a drive map
// (KESTRION_DRIVES, "C=/;D=/mnt/data", unset means C=/) gives each letter a
// folder, like a DOS-device table.
#pragma once

#include <string>
#include <string_view>

#if defined(_WIN32)
using NativePath = std::wstring;
#else
using NativePath = std::string;
#endif

// Empty when the path's drive letter is not mapped (POSIX).
NativePath toNativePath(std::u16string_view path);

// Back to the Windows form; empty when no mapped folder holds the path.
std::u16string fromNativePath(const NativePath& path);
