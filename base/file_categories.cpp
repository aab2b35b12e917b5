/*
 * Turns a folder flag and an extension into one category code by looking the extension up in hash
 * sets. The sets are built on the first lookup that needs them and shared by all later ones.
 */
#include "base/file_categories.h"

#include <string>
#include <unordered_set>

namespace {

using ExtensionSet = std::unordered_set<std::u16string_view>;

// The views in these sets point at string literals, which live as long as the program.
struct CategoryLists {
    ExtensionSet video{u"mp4", u"mkv", u"avi", u"mov", u"wmv", u"webm", u"m4v"};
    ExtensionSet audio{u"mp3", u"wav", u"flac", u"ogg", u"aac", u"m4a", u"wma"};
    ExtensionSet compressed{u"zip", u"rar", u"7z", u"tar", u"gz", u"bz2", u"xz"};
    ExtensionSet executable{u"exe", u"msi", u"bat", u"cmd", u"com", u"ps1", u"lnk"};
    ExtensionSet image{u"png", u"jpg", u"jpeg", u"gif", u"bmp", u"webp", u"ico", u"tif", u"tiff"};
};

const CategoryLists& categoryLists() {
    // Never deleted, so a lookup during program exit still finds the sets.
    static const CategoryLists* lists = new CategoryLists();
    return *lists;
}

}  // namespace

Category classifyExtension(bool isDirectory, std::u16string_view extension) {
    // Comes first, so a folder named "old.zip" stays a folder.
    if (isDirectory) return categoryFolder;
    if (extension.empty()) return categoryOther;
    const CategoryLists& lists = categoryLists();
    if (lists.video.count(extension)) return categoryVideo;
    if (lists.audio.count(extension)) return categoryAudio;
    if (lists.compressed.count(extension)) return categoryCompressed;
    if (lists.executable.count(extension)) return categoryExecutable;
    if (lists.image.count(extension)) return categoryImage;
    return categoryOther;
}
