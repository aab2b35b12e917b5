/*
 * Keeps two process-wide test hooks and checks the form of drive paths by their text alone. The
 * hooks are atomic, so they can be set while other threads run them.
 */
#include "platform/file_reader.h"

#include <atomic>

#include "base/ascii.h"

namespace {

std::atomic<ReaderOpenHook>& openHook() {
    static std::atomic<ReaderOpenHook> hook{nullptr};
    return hook;
}

std::atomic<ReaderReadHook>& readHook() {
    static std::atomic<ReaderReadHook> hook{nullptr};
    return hook;
}

}  // namespace

void setReaderOpenHookForTesting(ReaderOpenHook hook) { openHook().store(hook); }

void runReaderOpenHook(std::u16string_view path) {
    // One load into a local: the pointer tested is the pointer called, even if the hook is cleared
    // in between.
    if (const ReaderOpenHook hook = openHook().load(std::memory_order_relaxed)) hook(path);
}

void setReaderReadHookForTesting(ReaderReadHook hook) { readHook().store(hook); }

void runReaderReadHook(size_t bytes) {
    if (const ReaderReadHook hook = readHook().load(std::memory_order_relaxed)) hook(bytes);
}

bool isPlainDrivePath(std::u16string_view path) {
    const auto isSeparator = [](char16_t unit) { return unit == u'\\' || unit == u'/'; };
    // A path shorter than three units gives 0, which fails the letter test before path[1] and
    // path[2] are read.
    const char16_t letter = path.size() >= 3 ? asciiLower(path[0]) : 0;
    if (letter < u'a' || letter > u'z' || path[1] != u':' || !isSeparator(path[2])) return false;
    size_t start = 3;
    while (start <= path.size()) {
        size_t end = start;
        while (end < path.size() && !isSeparator(path[end])) ++end;
        const std::u16string_view part = path.substr(start, end - start);
        // Empty parts pass, so "C:\" and "C:\a\\b" are accepted, while "C:\a\..\b" is refused at
        // its second part.
        if (part == u"." || part == u"..") return false;
        start = end + 1;
    }
    return true;
}
