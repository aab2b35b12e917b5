/*
 * Checks the text rules behind renaming, deleting and revealing an item. A typed name is trimmed
 * and checked, then put in place of the last part of the old path. The other tests fix the exact
 * question and Explorer parameters, and how much of a name is preselected for editing.
 */
#include "app/window/item_rules.h"

#include <gtest/gtest.h>

namespace {

TEST(RenameChecks, TrimmedNameAgainstTheRules) {
    struct Case {
        const char16_t* text;
        RenameCheck check;
        const char16_t* newName;
    } cases[] = {
        {u"  new.txt\t", RenameCheck::Accepted, u"new.txt"},
        {u"  old.txt  ", RenameCheck::Unchanged, u"old.txt"},
        {u"OLD.txt", RenameCheck::Accepted, u"OLD.txt"},  // case-sensitive comparison
        {u"   ", RenameCheck::Empty, u""},
        {u"", RenameCheck::Empty, u""},
        {u"a/b.txt", RenameCheck::InvalidCharacters, u"a/b.txt"},
        {u"a\\b", RenameCheck::InvalidCharacters, u"a\\b"},
        {u"what?", RenameCheck::InvalidCharacters, u"what?"},
        {u"x:y", RenameCheck::InvalidCharacters, u"x:y"},
        {u"<>|*\"", RenameCheck::InvalidCharacters, u"<>|*\""},
        {u"it's fine.txt", RenameCheck::Accepted, u"it's fine.txt"},
    };
    for (const Case& c : cases) {
        // The trimmed name is handed back for refused input too, so the table expects it beside
        // every result.
        std::u16string newName;
        EXPECT_EQ(checkNewName(c.text, u"old.txt", newName), c.check) << std::string(c.text, c.text + 3);
        EXPECT_EQ(newName, c.newName);
    }
}

TEST(RenameChecks, NewPathBesideTheOld) {
    EXPECT_EQ(renamedPath(u"C:\\docs\\a.txt", u"b.txt"), u"C:\\docs\\b.txt");
    EXPECT_EQ(renamedPath(u"C:\\a.txt", u"b.txt"), u"C:\\b.txt");
    // Without a folder in the old path, the new name alone is the result.
    EXPECT_EQ(renamedPath(u"a.txt", u"b.txt"), u"b.txt");
}

TEST(ItemTexts, DeleteQuestionAndExplorerParameters) {
    EXPECT_EQ(deleteQuestion(u"it's.txt"), u"Move 'it's.txt' to the Recycle Bin?");
    EXPECT_EQ(revealParameters(u"C:\\My Files", true), u"\"C:\\My Files\"");
    // A folder is passed as the path to open, while a file needs /select to be highlighted in its
    // folder. Both are quoted because of the spaces.
    EXPECT_EQ(revealParameters(u"C:\\My Files\\a b.txt", false), u"/select,\"C:\\My Files\\a b.txt\"");
}

TEST(RenameSelection, TheNameWithoutItsExtensionAsTheShellSelectsIt) {
    // The end is the index of the last dot, so archive.tar.gz gives 11. A leading dot starts no
    // extension, and a folder's name is taken whole, dots included.
    const struct {
        const char16_t* name;
        bool folder;
        size_t end;
    } cases[] = {
        {u"report.pdf", false, 6},      {u"archive.tar.gz", false, 11}, {u"README", false, 6},
        {u".gitignore", false, 10},     {u"my.photos", true, 9},        {u"notes.", false, 5},
        {u"", false, 0},
    };
    for (const auto& c : cases) EXPECT_EQ(renameSelectionEnd(c.name, c.folder), c.end) << std::u16string(c.name).size();
}

}  // namespace
