/*
 * Checks how a delete is prepared and carried out, without the index or the public call. A path is
 * first brought to one spelling or given a refusal code; a plan then lists the items on disk as
 * steps, and running it removes them in that order. The plan is a snapshot, so the disk can change
 * before it runs, and the last test uses that gap.
 */
#include "engine/actions/removal_plan.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include "tests/support/temp_tree.h"

namespace {

TEST(DeletePathSpelling, OneSpellingOrARefusal) {
    struct Case {
        const char16_t* given;
        const char16_t* path;
        uint32_t refusal;
    };
    // The drive letter is raised, a run of either separator becomes one backslash and trailing
    // ones go: t:\\a//\b\/ gives T:\a\b. A refused path comes back respelled too, as \\server does
    // with a single leading backslash. A refusal of 0 lets the path through.
    const Case cases[] = {
        {u"T:\\a\\report.pdf", u"T:\\a\\report.pdf", 0},
        {u"T:/a/report.pdf", u"T:\\a\\report.pdf", 0},
        {u"T:\\trail\\", u"T:\\trail", 0},
        {u"t:\\\\a//\\b\\/", u"T:\\a\\b", 0},
        {u"T:\\a\\.x\\..y", u"T:\\a\\.x\\..y", 0},  // dots inside names are names
        {u"T:\\", u"T:\\", 5},
        {u"T:", u"T:", 5},
        {u"T://", u"T:\\", 5},
        {u"T:\\a\\..", u"T:\\a\\..", 87},
        {u"T:\\.\\a", u"T:\\.\\a", 87},
        {u"T:\\a\\..\\..\\etc\\passwd", u"T:\\a\\..\\..\\etc\\passwd", 87},
        {u"a\\b.txt", u"a\\b.txt", 161},
        {u"\\\\server\\share\\x", u"\\server\\share\\x", 161},
        {u"1:\\x", u"1:\\x", 161},
        {u"\u00e9:\\x", u"\u00e9:\\x", 161},
    };
    for (const Case& c : cases) {
        const DeleteTarget target = normalizeDeletePath(c.given);
        EXPECT_EQ(target.path, std::u16string(c.path));
        EXPECT_EQ(target.refusal, c.refusal) << std::string(target.path.begin(), target.path.end());
    }
}

TEST(RemovalPlan, AFolderGoesChildrenFirstAndAFileAlone) {
    TempTree tree;
    for (const char* file : {"top/a.txt", "top/sub/b.txt", "top/sub/deeper/c.txt", "top/empty/.keep"}) {
        tree.writeFile(file, "x");
    }
    const std::u16string top = tree.enginePath("top");
    const RemovalPlan plan = planRemoval(top, true);
    ASSERT_EQ(plan.code, 0u);
    EXPECT_TRUE(plan.wholeFolder);
    // Four files and four folders, top included.
    ASSERT_EQ(plan.steps.size(), 8u);
    EXPECT_EQ(plan.steps.back().path, top);
    // Every item comes before the folder that holds it.
    for (size_t i = 0; i < plan.steps.size(); ++i) {
        const std::u16string& path = plan.steps[i].path;
        const std::u16string parent = path.substr(0, path.rfind(u'\\'));
        const auto holder = std::find_if(plan.steps.begin(), plan.steps.end(),
                                         [&](const RemovalStep& step) { return step.path == parent; });
        // The folder above top is not in the plan, so no holder is found for top itself.
        if (holder != plan.steps.end()) {
            EXPECT_GT(holder - plan.steps.begin(), static_cast<ptrdiff_t>(i));
        }
    }
    const RemovalPlan single = planRemoval(tree.enginePath("top/a.txt"), true);
    ASSERT_EQ(single.steps.size(), 1u);
    EXPECT_EQ(single.steps[0].kind, RemovalKind::file);
    EXPECT_EQ(planRemoval(top, false).steps.size(), 1u);  // the Recycle Bin takes it whole
    // The path runs on below a file, which gives 3, path not found.
    EXPECT_EQ(planRemoval(tree.enginePath("top/a.txt/x"), true).code, 3u);
}

TEST(RemovalPlan, WhatVanishedSinceTheListingCountsAsRemovedButTheItemMustGo) {
    TempTree tree;
    tree.writeFile("top/a.txt", "x");
    tree.writeFile("top/sub/b.txt", "x");
    const RemovalPlan plan = planRemoval(tree.enginePath("top"), true);
    ASSERT_EQ(plan.code, 0u);
    tree.remove("top/sub");  // gone between the listing and the removal
    const RemovalProgress progress = runRemovalPlan(plan);
    EXPECT_EQ(progress.code, 0u);
    // The steps for sub and its b.txt find nothing on disk and still count as removed.
    EXPECT_TRUE(std::all_of(progress.removed.begin(), progress.removed.end(), [](bool removed) { return removed; }));
    EXPECT_FALSE(std::filesystem::exists(tree.nativePath("top")));

    // The item moved away instead: nothing was deleted, and it says so.
    tree.writeFile("other/c.txt", "x");
    const RemovalPlan moved = planRemoval(tree.enginePath("other"), true);
    std::filesystem::rename(tree.nativePath("other"), tree.nativePath("elsewhere"));
    // Here the missing item is the planned one itself, so finding nothing is a failure, unlike sub
    // above.
    EXPECT_NE(runRemovalPlan(moved).code, 0u);
    EXPECT_TRUE(std::filesystem::exists(tree.nativePath("elsewhere/c.txt")));
}

}  // namespace
