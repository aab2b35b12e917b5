/*
 * Checks where icon files are looked for and which one wins. The first test covers the folder list
 * derived from the executable's path; the others write small drawings into a temp tree, load the
 * set and recognise the chosen file by its width. Logo and folder buttons are filled slot by slot,
 * while a category needs its normal and active pictures from the same folder. The slots live as
 * long as the fixture, so a second load in a test is a reload over filled slots.
 */
#include "icons/icon_set.h"

#include <gtest/gtest.h>

#include <string>

#include "base/utf_text.h"
#include "tests/support/temp_tree.h"

TEST(IconFolders, ListsTheFourLevelsThenTheShortFifth) {
    const IconFolders folders = iconFolders(u"C:\\a\\b\\c\\d\\kestrion.exe");
    // Index 0 is the executable's own folder and each step up to index 3 goes one parent higher.
    EXPECT_EQ(wideToUtf8(folders.svgLogo[0]), "C:\\a\\b\\c\\d\\user interface\\logos\\SVG");
    EXPECT_EQ(wideToUtf8(folders.svgLogo[1]), "C:\\a\\b\\c\\user interface\\logos\\SVG");
    EXPECT_EQ(wideToUtf8(folders.xamlLogo[2]), "C:\\a\\b\\user interface\\logos\\XAML");
    EXPECT_EQ(wideToUtf8(folders.buttons[3]), "C:\\a\\user interface\\buttons\\xaml");
    // The fifth entry stays at the same parent as the fourth, C:\a, but drops the last subfolder
    // (SVG, XAML or xaml).
    EXPECT_EQ(wideToUtf8(folders.svgLogo[4]), "C:\\a\\user interface\\logos");
    EXPECT_EQ(wideToUtf8(folders.xamlLogo[4]), "C:\\a\\user interface\\logos");
    EXPECT_EQ(wideToUtf8(folders.buttons[4]), "C:\\a\\user interface\\buttons");

    // At a drive root every parent is the root itself.
    const IconFolders root = iconFolders(u"C:\\b\\kestrion.exe");
    EXPECT_EQ(wideToUtf8(root.svgLogo[0]), "C:\\b\\user interface\\logos\\SVG");
    EXPECT_EQ(wideToUtf8(root.svgLogo[1]), "C:\\user interface\\logos\\SVG");
    EXPECT_EQ(wideToUtf8(root.buttons[3]), "C:\\user interface\\buttons\\xaml");
    // The share itself acts as the root, so going up stops there and does not reach the bare
    // server name.
    const IconFolders share = iconFolders(u"\\\\server\\share\\kestrion.exe");
    EXPECT_EQ(wideToUtf8(share.svgLogo[3]), "\\\\server\\share\\user interface\\logos\\SVG");
}

namespace {

// The executable stands four levels down: D = p3/p2/p1/d, P1 = p3/p2/p1, ...
constexpr const char* D = "p3/p2/p1/d/user interface/";
constexpr const char* P1 = "p3/p2/p1/user interface/";
constexpr const char* P2 = "p3/p2/user interface/";
// P3 serves two levels of the search: the fourth through its SVG, XAML and xaml subfolders, and
// the fifth through logos and buttons themselves.
constexpr const char* P3 = "p3/user interface/";

// Icons whose width tells which file they were read from.
std::string svgOfWidth(int width) {
    return "<svg viewBox=\"0 0 " + std::to_string(width) + " 24\"><line x2=\"1\"/></svg>";
}
std::string xamlOfWidth(int width) {
    return "<Canvas Name=\"Layer_2\" Width=\"" + std::to_string(width) + "\" Height=\"24\"><Line X2=\"1\"/></Canvas>";
}

class IconSetSearch : public ::testing::Test {
protected:
    void write(const std::string& folder, const std::string& name, const std::string& content) {
        tree.writeFile(folder + name, content);
    }
    // No test writes the executable; its path is just the point from which the folders are worked
    // out.
    void load() { loadIconSetFor(tree.enginePath("p3/p2/p1/d/kestrion.exe"), slots); }
    // An empty slot gives -1, a width that none of the drawings has, so a missing icon fails the
    // comparison without a null being read.
    static float widthOf(const std::unique_ptr<VectorIcon>& icon) { return icon ? icon->width : -1; }

    TempTree tree;
    IconSlots slots;
};

}  // namespace

TEST_F(IconSetSearch, LogoPrefersSvgThenFolderOrderThenName) {
    write(D, "logos/SVG/Kestrion.svg", svgOfWidth(1));
    write(D, "logos/XAML/Kestrion.xaml", xamlOfWidth(2));
    load();
    ASSERT_TRUE(slots.logoIconLoaded);
    EXPECT_EQ(widthOf(slots.logoIcon), 1);

    // A rejected SVG is passed over for the XAML folders; folder order beats name order.
    write(D, "logos/SVG/Kestrion.svg", "<svg viewBox=\"0 0 24 24\"><g/></svg>");
    // Without this the drawing of width 2 in the nearest XAML folder would win and hide the order
    // tested here.
    tree.remove(std::string(D) + "logos/XAML");
    write(P2, "logos/XAML/Kestron.xaml", xamlOfWidth(3));
    write(P1, "logos/XAML/Kestron.xaml", "not a drawing");
    write(P1, "logos/XAML/Kestrion.xaml", xamlOfWidth(4));
    load();
    // Both names are valid, but P1 is nearer than P2, so width 4 is chosen over 3.
    EXPECT_EQ(widthOf(slots.logoIcon), 4);
    tree.remove(std::string(P1) + "logos/XAML/Kestrion.xaml");
    // P1 still holds Kestron.xaml, but its text is no drawing, so the search goes on to P2 and
    // finds width 3.
    load();
    EXPECT_EQ(widthOf(slots.logoIcon), 3);
}

TEST_F(IconSetSearch, ShortFifthFolderIsOnlyInTheGreatGrandparent) {
    // The file lies in logos itself and not in its SVG subfolder, a place that is searched in P3
    // but not beside the executable.
    write(D, "logos/Kestrion.svg", svgOfWidth(1));
    load();
    EXPECT_FALSE(slots.logoIconLoaded);
    EXPECT_FALSE(slots.logoIcon);
    write(P3, "logos/Kestrion.svg", svgOfWidth(5));
    write(P3, "buttons/folder.xaml", xamlOfWidth(6));
    write(P2, "buttons/xaml/computer.xaml", xamlOfWidth(7));
    load();
    EXPECT_EQ(widthOf(slots.logoIcon), 5);
    // The two buttons are found independently: slot 0 takes computer.xaml from the third level,
    // slot 1 takes folder.xaml from the short fifth.
    EXPECT_EQ(widthOf(slots.folderButtonIcons[0]), 7);
    EXPECT_EQ(widthOf(slots.folderButtonIcons[1]), 6);
    EXPECT_TRUE(slots.folderButtonIconLoaded[0] && slots.folderButtonIconLoaded[1]);
}

TEST_F(IconSetSearch, CategoryPairsComeWholeFromOneFolder) {
    // Widths 10 + i and 20 + i tell both the category and the normal or active picture, so a
    // swapped or shifted file shows up.
    for (size_t i = 0; i < categoryIconCount; ++i) {
        const CategoryIconFiles& files = categoryIconFiles[i];
        write(std::string(D) + "logos/SVG/", wideToUtf8(files.normal), svgOfWidth(10 + static_cast<int>(i)));
        write(std::string(D) + "logos/SVG/", wideToUtf8(files.active), svgOfWidth(20 + static_cast<int>(i)));
    }
    // Video's active picture without the blank before .svg is not its name.
    tree.remove(std::string(D) + "logos/SVG/video active .svg");
    write(D, "logos/SVG/video active.svg", svgOfWidth(99));
    // Audio's pair split over two folders is not a pair.
    tree.remove(std::string(D) + "logos/SVG/audio active.svg");
    // The nearest folder now has just the normal picture and P1 just the active one.
    write(P1, "logos/SVG/audio active.svg", svgOfWidth(21));
    // Document's pair only as XAML drawings under the .svg names, in a XAML folder.
    tree.remove(std::string(D) + "logos/SVG/document.svg");
    // Widths 13 and 23 are what the loop below expects at index 3, so that pair must load although
    // its normal picture is gone from the nearest folder.
    write(P2, "logos/XAML/document.svg", xamlOfWidth(13));
    write(P2, "logos/XAML/document active.svg", xamlOfWidth(23));
    load();

    // Index 0 is video and index 1 is audio, the two pairs broken above.
    EXPECT_FALSE(slots.categoryIconLoaded[0]);
    EXPECT_FALSE(slots.categoryIconLoaded[1]);
    for (size_t i = 2; i < categoryIconCount; ++i) {
        ASSERT_TRUE(slots.categoryIconLoaded[i]) << i;
        EXPECT_EQ(widthOf(slots.categoryIcons[i].normal), 10 + static_cast<int>(i));
        EXPECT_EQ(widthOf(slots.categoryIcons[i].active), 20 + static_cast<int>(i));
    }

    // A later folder holding both completes the audio pair.
    write(P3, "logos/audio.svg", svgOfWidth(31));
    write(P3, "logos/audio active.svg", svgOfWidth(41));
    load();
    ASSERT_TRUE(slots.categoryIconLoaded[1]);
    // Width 31 and not 11 shows that the leftover normal picture in the nearest folder was not
    // mixed into the pair.
    EXPECT_EQ(widthOf(slots.categoryIcons[1].normal), 31);
    EXPECT_EQ(widthOf(slots.categoryIcons[1].active), 41);
}

TEST_F(IconSetSearch, ReloadEmptiesLogoAndButtonsButKeepsOldPairsUndrawn) {
    write(D, "logos/SVG/Kestrion.svg", svgOfWidth(1));
    write(D, "buttons/xaml/computer.xaml", xamlOfWidth(2));
    write(D, "logos/SVG/image.svg", svgOfWidth(3));
    write(D, "logos/SVG/image active.svg", svgOfWidth(4));
    load();
    ASSERT_TRUE(slots.logoIconLoaded && slots.folderButtonIconLoaded[0] && slots.categoryIconLoaded[6]);

    // The other folders of the search lie below p3, so this removes the whole set at once.
    tree.remove("p3");
    load();
    EXPECT_FALSE(slots.logoIconLoaded);
    EXPECT_FALSE(slots.logoIcon);
    EXPECT_FALSE(slots.folderButtonIconLoaded[0]);
    EXPECT_FALSE(slots.folderButtonIcons[0]);
    EXPECT_FALSE(slots.categoryIconLoaded[6]);
    // The old picture is still in its slot after the failed reload. Whether a pair may be used is
    // therefore told by categoryIconLoaded, not by the pointer.
    EXPECT_EQ(widthOf(slots.categoryIcons[6].active), 4);

    // Restored files are picked up by the next load.
    write(D, "logos/SVG/Kestrion.svg", svgOfWidth(1));
    load();
    EXPECT_TRUE(slots.logoIconLoaded);

    // Unlike a reload, freeing also drops the pictures kept from an earlier load.
    freeIconSet(slots);
    EXPECT_FALSE(slots.logoIcon || slots.logoIconLoaded || slots.categoryIcons[6].active);
}
