/*
 * Finds drawing files near an executable and loads them into the slots that painting reads.
 * iconFolders turns the module path into three lists of five folders, and loadIconSetFor walks
 * each list until a file both exists and is accepted by its reader. A missing file and a refused
 * one count the same: the search moves on to the next candidate. The logo and the category
 * pictures try the SVG list before the XAML one.
 */
#include "icons/icon_set.h"

#include "icons/svg_reader.h"
#include "icons/xaml_reader.h"
#include "platform/files.h"

IconSlots& iconSlots() {
    // Created on the first call and never deleted, so the reference stays valid even while static
    // objects are destroyed at exit.
    static IconSlots* slots = new IconSlots();
    return *slots;
}

// Assigning a fresh value deletes the owned icons and clears the flags in one step, so plain
// pointers taken from the slots dangle afterwards.
void freeIconSet(IconSlots& slots) { slots = IconSlots{}; }

namespace {

bool isDriveRoot(std::u16string_view path) { return path.size() == 3 && path[1] == u':' && path[2] == u'\\'; }

// The folder that holds path; a drive root or a share (\\server\share) is its
// own parent.
std::u16string parentOf(std::u16string_view path) {
    if (isDriveRoot(path)) return std::u16string(path);
    const size_t cut = path.find_last_of(u'\\');
    if (cut == std::u16string_view::npos) return std::u16string(path);
    if (cut == 2 && path[1] == u':') return std::u16string(path.substr(0, 3));
    // For \\server\share the search from 2 finds the same separator as cut, so the path is
    // returned whole; in \\server\share\app it finds an earlier one, and the path is shortened to
    // the share.
    if (path.starts_with(u"\\\\") && path.find(u'\\', 2) >= cut) return std::u16string(path);
    return std::u16string(path.substr(0, cut));
}

std::u16string joinPath(std::u16string_view folder, std::u16string_view name) {
    std::u16string path(folder);
    if (!path.empty() && path.back() != u'\\') path += u'\\';
    path += name;
    return path;
}

bool fileExists(const std::u16string& path) {
    // Any failure of the test (access denied included) counts as missing.
    FileAttributes attributes;
    return readFileAttributes(path, attributes);
}

using IconReader = bool (*)(std::u16string_view path, VectorIcon& icon);

std::unique_ptr<VectorIcon> readIfPresent(const std::u16string& path, IconReader reader) {
    if (!fileExists(path)) return nullptr;
    auto icon = std::make_unique<VectorIcon>();
    // The icon leaves this function only after the reader succeeds, so a partly filled drawing is
    // dropped here.
    if (!reader(path, *icon)) return nullptr;
    return icon;
}

bool loadCategoryPair(const std::array<std::u16string, 5>& folders, IconReader reader,
                      const CategoryIconFiles& files, CategoryIconPair& pair) {
    for (const std::u16string& folder : folders) {
        const std::u16string normalPath = joinPath(folder, files.normal);
        const std::u16string activePath = joinPath(folder, files.active);
        // A pair comes from one folder only, never half from each of two.
        if (!fileExists(normalPath) || !fileExists(activePath)) continue;
        // Both pictures load into locals first, so a failure on the second leaves pair untouched
        // and the next folder gets its turn.
        auto normal = std::make_unique<VectorIcon>();
        if (!reader(normalPath, *normal)) continue;
        auto active = std::make_unique<VectorIcon>();
        if (!reader(activePath, *active)) continue;
        pair.normal = std::move(normal);
        pair.active = std::move(active);
        return true;
    }
    return false;
}

}  // namespace

IconFolders iconFolders(std::u16string_view modulePath) {
    std::array<std::u16string, 4> bases;
    bases[0] = parentOf(modulePath);
    // Parents repeat once a root is reached: C:\app\x.exe gives C:\app, C:\, C:\, C:\, and the
    // same folders are simply searched again.
    for (size_t i = 1; i < bases.size(); ++i) bases[i] = parentOf(bases[i - 1]);

    IconFolders folders;
    for (size_t i = 0; i < bases.size(); ++i) {
        const std::u16string ui = joinPath(bases[i], u"user interface");
        folders.svgLogo[i] = joinPath(ui, u"logos\\SVG");
        folders.xamlLogo[i] = joinPath(ui, u"logos\\XAML");
        folders.buttons[i] = joinPath(ui, u"buttons\\xaml");
    }
    // The last entry stops one level short, in the great-grandparent.
    const std::u16string ui = joinPath(bases[3], u"user interface");
    folders.svgLogo[4] = joinPath(ui, u"logos");
    folders.xamlLogo[4] = folders.svgLogo[4];
    folders.buttons[4] = joinPath(ui, u"buttons");
    return folders;
}

void loadIconSetFor(std::u16string_view modulePath, IconSlots& slots) {
    const IconFolders folders = iconFolders(modulePath);

    constexpr std::array<std::u16string_view, 2> buttonFiles = {u"computer.xaml", u"folder.xaml"};
    for (size_t slot = 0; slot < buttonFiles.size(); ++slot) {
        // Unlike a category pair, the old button picture goes before the search, so a search
        // without a result leaves the slot empty.
        slots.folderButtonIcons[slot].reset();
        slots.folderButtonIconLoaded[slot] = false;
        for (const std::u16string& folder : folders.buttons) {
            if (auto icon = readIfPresent(joinPath(folder, buttonFiles[slot]), loadXamlIcon)) {
                slots.folderButtonIcons[slot] = std::move(icon);
                slots.folderButtonIconLoaded[slot] = true;
                break;
            }
        }
    }

    slots.logoIcon.reset();
    slots.logoIconLoaded = false;
    for (const std::u16string& folder : folders.svgLogo) {
        if ((slots.logoIcon = readIfPresent(joinPath(folder, u"Kestrion.svg"), loadSvgIcon))) break;
    }
    // Every name of one folder is tried before the next folder.
    for (size_t i = 0; i < folders.xamlLogo.size() && !slots.logoIcon; ++i) {
        for (std::u16string_view name : {u"Kestrion.xaml", u"Kestron.xaml"}) {
            // This break leaves only the loop over names; the outer loop ends through its test of
            // logoIcon, which also skips the XAML folders entirely when an SVG logo was found.
            if ((slots.logoIcon = readIfPresent(joinPath(folders.xamlLogo[i], name), loadXamlIcon))) break;
        }
    }
    slots.logoIconLoaded = slots.logoIcon != nullptr;

    for (size_t category = 0; category < categoryIconCount; ++category) {
        // The old pair stays until a new one replaces it, but is not drawn meanwhile.
        slots.categoryIconLoaded[category] = false;
        CategoryIconPair& pair = slots.categoryIcons[category];
        const CategoryIconFiles& files = categoryIconFiles[category];
        // The second search runs only when no SVG folder gave a complete pair.
        slots.categoryIconLoaded[category] = loadCategoryPair(folders.svgLogo, loadSvgIcon, files, pair) ||
                                             loadCategoryPair(folders.xamlLogo, loadXamlIcon, files, pair);
    }
}
