// The front end's pictures: drawing files in folders beside the executable,
// found at run time and kept in process-wide slots. Each slot has a loaded
// flag; painting tests the flag before it uses the slot. Window thread only.
#pragma once

#include <array>
#include <memory>
#include <string>
#include <string_view>

#include "icons/vector_icon.h"

constexpr size_t categoryIconCount = 7;

struct CategoryIconPair {
    std::unique_ptr<VectorIcon> normal;
    std::unique_ptr<VectorIcon> active;  // drawn for the selected category
};

struct IconSlots {
    // Slot 0 computer.xaml, slot 1 folder.xaml: the two folder buttons.
    std::array<std::unique_ptr<VectorIcon>, 2> folderButtonIcons;
    std::array<bool, 2> folderButtonIconLoaded{};
    std::unique_ptr<VectorIcon> logoIcon;
    bool logoIconLoaded = false;
    // In the order of the category buttons: Video, Audio, Compressed,
    // Document, Executable, Folder, Image. The flag covers both pictures.
    std::array<CategoryIconPair, categoryIconCount> categoryIcons;
    std::array<bool, categoryIconCount> categoryIconLoaded{};
};

IconSlots& iconSlots();

// Fills iconSlots() from the folders around the running executable; loads
// nothing when its path cannot be had. Windows only.
void loadIconSet();

// Empties every slot and clears every flag (the window's destruction).
void freeIconSet(IconSlots& slots);

// The three candidate folder lists around the executable's folder D and its
// parent, grandparent and great-grandparent P1, P2, P3, in search order.
struct IconFolders {
    std::array<std::u16string, 5> svgLogo;
    std::array<std::u16string, 5> xamlLogo;
    std::array<std::u16string, 5> buttons;
};
IconFolders iconFolders(std::u16string_view modulePath);

// The search of loadIconSet for an executable at modulePath (Windows-form).
void loadIconSetFor(std::u16string_view modulePath, IconSlots& slots);

struct CategoryIconFiles {
    std::u16string_view normal;
    std::u16string_view active;
};
// The active video picture really has a blank before ".svg".
inline constexpr std::array<CategoryIconFiles, categoryIconCount> categoryIconFiles{{
    {u"video.svg", u"video active .svg"},
    {u"audio.svg", u"audio active.svg"},
    {u"compressed.svg", u"compressed active.svg"},
    {u"document.svg", u"document active.svg"},
    {u"executable.svg", u"executable active.svg"},
    {u"folder.svg", u"folder active.svg"},
    {u"image.svg", u"image active.svg"},
}};
