// Delete over generated trees and path forms: separators, dots, letter case,
// trailing separators, links at any depth, recycled or deleted, with now and
// then a file that cannot be deleted. Whatever the outcome, nothing outside
// the drive's folder changes and the index holds exactly what remains on
// disk; a success leaves no item at the path, and a path with dots or
// through a link is refused.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "base/utf_text.h"
#include "include/kestrion.h"
#include "tests/actions/tree_rows.h"
#include "tests/support/cache_folder.h"
#include "tests/support/installed_records.h"
#include "tests/support/pinned_file.h"
#include "tests/support/temp_tree.h"

namespace fs = std::filesystem;

namespace {

class TreeMaker {
public:
    TreeMaker(std::mt19937& random, fs::path drive, fs::path outside)
        : random_(random), drive_(std::move(drive)), outside_(std::move(outside)) {}

    void fill(const fs::path& folder, int depth) {
        static const char* const names[] = {"a", "A", "b", "docs", "Docs", "x.txt", "X.TXT", "y.dat"};
        const int entries = 1 + pick(4);
        for (int i = 0; i < entries; ++i) {
            const fs::path path = folder / names[pick(std::size(names))];
            if (fs::exists(fs::symlink_status(path))) continue;
            const int kind = pick(10);
            if (kind < 4) {
                writeFile(path, "in");
            } else if (kind < 7 && depth < 3) {
                fs::create_directory(path);
                fill(path, depth + 1);
            } else {
                makeLink(path);
            }
        }
    }

    size_t pick(size_t count) { return std::uniform_int_distribution<size_t>(0, count - 1)(random_); }

private:
    static void writeFile(const fs::path& path, const char* text) { std::FILE* file = std::fopen(path.c_str(), "w"); std::fputs(text, file); std::fclose(file); }

    void makeLink(const fs::path& path) {
        switch (pick(5)) {
            case 0: fs::create_directory_symlink(outside_, path); break;
            case 1: fs::create_directory_symlink(outside_ / "sub", path); break;
            case 2: fs::create_symlink(outside_ / "keep.txt", path); break;
            case 3: fs::create_directory_symlink(drive_, path); break;  // a loop inside the drive
            default: fs::create_symlink(drive_ / "nowhere", path); break;
        }
    }

    std::mt19937& random_;
    fs::path drive_;
    fs::path outside_;
};

std::string flippedCase(std::string part) {
    for (char& c : part) {
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
        else if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    return part;
}

TEST(DeleteProperty, NothingOutsideChangesAndTheIndexFollowsTheDisk) {
    TempTree sandbox(u'S');
    const fs::path drive = sandbox.nativePath("drive");
    const fs::path outside = sandbox.nativePath("outside");
    sandbox.writeFile("outside/keep.txt", "keep");
    sandbox.writeFile("outside/sub/deep.txt", "deep");
    sandbox.writeFile("outside/sub/more/x.txt", "x");
    ScopedEnvironment environment;
    environment.set(u"KESTRION_DRIVES", utf8ToWide(std::string(std::getenv("KESTRION_DRIVES")) + ";T=" + drive.string()));
    const auto outsideBefore = treeSnapshot(outside);

    std::mt19937 random(20261215);
    TreeMaker maker(random, drive, outside);
    int successes = 0, refusals = 0, partial = 0;
    for (int round = 0; round < 300 && !HasFailure(); ++round) {
        fs::remove_all(drive);
        fs::create_directory(drive);
        maker.fill(drive, 0);
        std::vector<fs::path> items;
        for (const auto& entry : fs::recursive_directory_iterator(drive)) items.push_back(entry.path().lexically_relative(drive));
        if (items.empty()) continue;

        // The target: an item, or a made-up name below one (through a link,
        // or missing).
        std::vector<std::string> parts;
        for (const fs::path& part : items[maker.pick(items.size())]) parts.push_back(part.string());
        if (maker.pick(4) == 0) parts.push_back(maker.pick(2) ? "keep.txt" : "sub");
        bool dotted = false;
        if (maker.pick(10) == 0) {
            parts.insert(parts.begin() + static_cast<long>(maker.pick(parts.size() + 1)), maker.pick(2) ? "." : "..");
            dotted = true;
        }
        if (maker.pick(6) == 0) {
            std::string& part = parts[maker.pick(parts.size())];
            part = flippedCase(part);
        }
        // What the spelling names on disk, looked at without following links.
        fs::path named = drive;
        bool throughLink = false;
        for (size_t i = 0; i < parts.size(); ++i) {
            named /= parts[i];
            if (i + 1 < parts.size() && fs::is_symlink(fs::symlink_status(named))) throughLink = true;
        }
        static const char* const separators[] = {"\\", "/", "\\\\", "/\\"};
        std::string path = maker.pick(2) ? "T:" : "t:";
        for (const std::string& part : parts) path += separators[maker.pick(4)] + part;
        for (size_t trailing = maker.pick(3); trailing > 0; --trailing) path += separators[maker.pick(2)];

        std::unique_ptr<PinnedFile> pin;
        if (maker.pick(4) == 0) {
            for (const fs::path& item : items) {
                if (fs::is_regular_file(fs::symlink_status(drive / item))) {
                    pin = std::make_unique<PinnedFile>(drive / item);
                    break;
                }
            }
        }
        const bool existed = fs::exists(fs::symlink_status(named));
        // GLib's trash leaks a few bytes each time it fails, which the leak
        // checker would report: rounds with a pinned file delete.
        const bool recycle = maker.pick(4) == 0 && pin == nullptr;

        SCOPED_TRACE("round " + std::to_string(round) + ": " + path + (recycle ? " recycled" : " deleted"));
        InstalledRecords rows(recordsOf(diskRows(drive, u"T:\\")));
        const bool deleted = zent_delete_path(path.c_str(), recycle);
        const std::string error = zent_last_error();
        EXPECT_EQ(treeSnapshot(outside), outsideBefore);
        EXPECT_EQ(indexRows(), diskRows(drive, u"T:\\"));
        if (deleted) {
            ++successes;
            EXPECT_FALSE(fs::exists(fs::symlink_status(named)));
            EXPECT_FALSE(dotted || throughLink);
        } else {
            if (dotted || throughLink) ++refusals;
            if (error.ends_with(" Part of the folder was deleted.")) ++partial;
            // Only a pinned file may stop a plain delete of an item that exists.
            if (existed && !dotted && !throughLink && pin == nullptr) ADD_FAILURE() << error;
        }
        pin.reset();
    }
    EXPECT_GT(successes, 100);
    EXPECT_GT(refusals, 10);
    EXPECT_GT(partial, 0);
}

}  // namespace
