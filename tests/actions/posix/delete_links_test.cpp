// Delete and links: a link is removed as a link, never entered, and a path
// through a link is refused, so nothing outside the drive's folder changes.
// Wine does not show the links tests make, so these run natively only.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "base/utf_text.h"
#include "engine/core/engine_state.h"
#include "engine/core/errors.h"
#include "include/kestrion.h"
#include "tests/actions/tree_rows.h"
#include "tests/support/installed_records.h"
#include "tests/support/temp_tree.h"

namespace fs = std::filesystem;

namespace {

// A drive tree and a tree outside it, joined by links of each shape a delete may meet: to a
// folder, to a file, one and two folders down, and to nothing. A delete changes the drive, so the
// tests build a new pair for each one.
struct LinkedTrees {
    TempTree drive{u'T'};
    TempTree outside{u'U'};

    LinkedTrees() {
        outside.writeFile("keep.txt", "keep");
        outside.writeFile("sub/deep.txt", "deep");
        drive.writeFile("dir/a.txt", "a");
        // Creating a link fails when its parent folder is missing, so dir/deep has to be there
        // before deeper_link.
        drive.makeFolder("dir/deep");
        fs::create_directory_symlink(outside.nativePath(), drive.nativePath("link_out"));
        fs::create_symlink(outside.nativePath("keep.txt"), drive.nativePath("file_link"));
        fs::create_directory_symlink(outside.nativePath("sub"), drive.nativePath("dir/inner_link"));
        fs::create_directory_symlink(outside.nativePath(), drive.nativePath("dir/deep/deeper_link"));
        fs::create_symlink(drive.nativePath("nowhere"), drive.nativePath("dangling"));
    }
};

TEST(DeleteLinks, ALinkGoesAsItselfAndNothingOutsideTheDriveChanges) {
    struct Case {
        const char* path;
        bool recycle;
        const char* gone;  // null: the delete is refused
    };
    const Case cases[] = {
        {"T:\\link_out\\", false, "link_out"},  // emptied the link's target before
        {"T:/link_out//", false, "link_out"},
        {"T:\\link_out\\", true, "link_out"},
        {"T:\\file_link\\", false, "file_link"},
        {"T:\\dangling", false, "dangling"},
        {"T:\\dir", false, "dir"},  // the links inside go as links
        {"T:\\dir\\", true, "dir"},
        {"T:\\dir\\deep\\deeper_link\\", false, "dir/deep/deeper_link"},
        {"T:\\link_out\\keep.txt", false, nullptr},
        {"T:\\link_out\\sub", false, nullptr},
        {"T:\\dir\\inner_link\\deep.txt", true, nullptr},
        {"T:\\dir\\deep\\deeper_link\\sub\\", false, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.path) + (c.recycle ? " recycled" : " deleted"));
        LinkedTrees trees;
        const auto before = treeSnapshot(trees.outside.nativePath());
        // The index starts out equal to the disk, so a difference found later comes from the
        // delete. This and the snapshot have to be taken before it runs.
        InstalledRecords rows(recordsOf(diskRows(trees.drive.nativePath(), u"T:\\")));
        const bool deleted = zent_delete_path(c.path, c.recycle);
        EXPECT_EQ(treeSnapshot(trees.outside.nativePath()), before);
        // Holds for both outcomes: a deleted folder takes the rows of its contents along, and a
        // refusal leaves each row in place.
        EXPECT_EQ(indexRows(), diskRows(trees.drive.nativePath(), u"T:\\"));
        if (c.gone != nullptr) {
            EXPECT_TRUE(deleted) << zent_last_error();
            // symlink_status looks at the link itself. A plain exists would follow it and report
            // dangling as gone even while the link is still there.
            EXPECT_FALSE(fs::exists(fs::symlink_status(trees.drive.nativePath(c.gone))));
        } else {
            EXPECT_FALSE(deleted);
            const std::string action = c.recycle ? "Failed to move item to the Recycle Bin." : "Failed to delete item.";
            // 1921 is the Win32 code for a name that cannot be resolved.
            EXPECT_EQ(std::string(zent_last_error()), platformFailureMessage(action, 1921));
        }
    }
}

TEST(DeleteLinks, ANameWithABackslashStopsAFolderDeleteBeforeAnythingGoes) {
    // Joined into an engine path, this name would climb out of the drive.
    LinkedTrees trees;
    // On POSIX a backslash is an ordinary character, so this is one file in dir. Read as an engine
    // path, T:\dir\..\..\name\keep.txt leaves dir, then the drive's folder, and ends at the
    // outside keep.txt when both trees share a parent folder.
    const std::string climb = "..\\..\\" + trees.outside.nativePath().filename().string() + "\\keep.txt";
    trees.drive.writeFile("dir/" + climb, "decoy");
    const auto before = treeSnapshot(trees.outside.nativePath());
    InstalledRecords rows(recordsOf(diskRows(trees.drive.nativePath(), u"T:\\")));
    EXPECT_FALSE(zent_delete_path("T:\\dir", false));
    EXPECT_EQ(std::string(zent_last_error()), platformFailureMessage("Failed to delete item.", 123));
    EXPECT_EQ(treeSnapshot(trees.outside.nativePath()), before);
    // Finding a.txt shows that the refusal came before the first step, not partway through the
    // folder.
    EXPECT_TRUE(fs::exists(trees.drive.nativePath("dir/a.txt")));
    EXPECT_EQ(indexRows(), diskRows(trees.drive.nativePath(), u"T:\\"));
}

}  // namespace
