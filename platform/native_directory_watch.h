// The operating system's own directory watchers, behind the provider
// dispatch of platform/directory_watch.cpp. Each backend implements these.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/directory_watch.h"

// nullptr with code set when the tree cannot be watched at all.
NativeWatch* openNativeWatch(std::u16string_view root, uint32_t& code, std::string& warning, const char*& kind);
void closeNativeWatch(NativeWatch* watch);
uint32_t readNativeWatch(NativeWatch* watch, std::vector<DirectoryChange>& changes, std::chrono::milliseconds timeout,
                         std::string& warning);

// What setFolderWatchLimit set.
size_t folderWatchLimit();
std::chrono::milliseconds unwatchedRewalkPeriod();
