// Content search while a folder on the way to a file is swapped for a link
// to a folder outside the drive: the text that exists only outside is never
// found, whether the swap comes just before the open (a hook, no timing) or
// from a racing thread for a fixed number of searches.
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "base/path_text.h"
#include "engine/search/search.h"
#include "platform/file_reader.h"
#include "platform/handle_walk.h"
#include "tests/support/installed_records.h"
#include "tests/support/posix/swapped_folder.h"
#include "tests/support/temp_tree.h"

namespace {

struct SwapDrive {
    TempTree drive{u'T'};
    TempTree outside{u'U'};
    SwappedFolder sub{drive.nativePath("swap/sub"), outside.nativePath()};

    SwapDrive() {
        drive.writeFile("swap/sub/secret.txt", "nothing to see");
        outside.writeFile("secret.txt", "the outside TOPSECRET");
    }
};

size_t rowsFor(const char* query) {
    SearchArguments arguments;
    arguments.query = query;
    arguments.limit = 10;
    SearchTiming timing{};
    std::vector<SearchRow> rows;
    EXPECT_EQ(runSearch(arguments, timing, rows), SearchOutcome::Rows);
    return rows.size();
}

std::vector<FileRecord> secretRecord(const SwapDrive& swap) {
    FileRecord record;
    record.path = swap.drive.enginePath("swap/sub/secret.txt");
    record.extension = extensionOf(fileNameOf(record.path));
    record.size = 1;
    return {record};
}

SwapDrive* swapping = nullptr;

TEST(ContentSwap, ALinkSwappedInJustBeforeTheOpenIsNeverRead) {
    for (bool perComponent : {false, true}) {
        setPerComponentWalkForTesting(perComponent);
        SwapDrive swap;
        InstalledRecords installed(secretRecord(swap));
        EXPECT_EQ(rowsFor("content:nothing"), 1u);
        swapping = &swap;
        setReaderOpenHookForTesting([](std::u16string_view) {
            if (!swapping->sub.swapped()) swapping->sub.swap();
        });
        EXPECT_EQ(rowsFor("content:topsecret"), 0u);
        EXPECT_EQ(rowsFor("content:nothing"), 0u);  // the file is not there while the link is
        setReaderOpenHookForTesting(nullptr);
        swapping = nullptr;
    }
    setPerComponentWalkForTesting(false);
}

TEST(ContentSwap, ARacingSwapNeverShowsTheOutsideText) {
    SwapDrive swap;
    InstalledRecords installed(secretRecord(swap));
    std::atomic<bool> stop{false};
    std::thread swapper([&] {
        while (!stop.load()) swap.sub.swap();
    });
    size_t found = 0;
    for (int round = 0; round < 2000; ++round) found += rowsFor("content:topsecret");
    stop.store(true);
    swapper.join();
    EXPECT_EQ(found, 0u);
}

}  // namespace
