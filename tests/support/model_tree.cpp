/*
 * Keeps a random tree in vectors indexed by reference: items_ holds the items, children_ each
 * folder's child references. all_ and folders_ are the lists to draw from, and their maps give
 * each reference's slot, so dropping one needs no search. add and erase keep all of these in step,
 * while a rename or move touches only children_ and items_. An erased item's old entry stays in
 * items_; what counts as present is decided by the lists. Paths are built from the parent links on
 * request.
 */
#include "tests/support/model_tree.h"

#include <algorithm>
#include <iterator>

namespace {

constexpr const char* syllables[] = {"docs", "Report", "alpha", "Beta", "notes", "src", "Build", "photo", "x"};
constexpr const char* extensions[] = {"txt", "PDF", "cpp", "jpg", "", "log"};

char16_t foldAscii(char16_t unit) { return unit >= u'a' && unit <= u'z' ? unit - u'a' + u'A' : unit; }

bool equalIgnoringCase(const std::u16string& a, const std::u16string& b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i) {
        if (foldAscii(a[i]) != foldAscii(b[i])) return false;
    }
    return true;
}

// The same name with the case of some of its letters changed; never equal to name.
std::u16string respelled(const std::u16string& name, std::mt19937_64& random) {
    std::u16string other = name;
    // Each letter flips with a chance of one in three, so a short name such as x12 often comes out
    // unchanged and goes round again. The name must hold an ASCII letter or the loop never ends;
    // freshName ensures that by starting with a syllable.
    while (other == name) {
        for (char16_t& unit : other) {
            if (random() % 3 != 0) continue;
            if (unit >= u'a' && unit <= u'z') unit = unit - u'a' + u'A';
            else if (unit >= u'A' && unit <= u'Z') unit = unit - u'A' + u'a';
        }
    }
    return other;
}

// Removes a reference in constant time by moving the last one into its slot. Dropping 6 from {5,
// 6, 7, 8} puts 8 in slot 1 and leaves {5, 8, 7}. A reference not listed is ignored, which lets
// erase call this on folders_ for a file too.
template <typename Picks>
void dropPick(std::vector<uint64_t>& picks, Picks& at, uint64_t reference) {
    const auto found = at.find(reference);
    if (found == at.end()) return;
    const size_t slot = found->second;
    picks[slot] = picks.back();
    at[picks[slot]] = slot;
    picks.pop_back();
    // Must come after the slot update: when the dropped reference is itself the last, that update
    // writes its own entry again.
    at.erase(reference);
}

}  // namespace

ModelTree::ModelTree(uint64_t rootReference, std::u16string rootPath, uint64_t seed)
    : root_(rootReference), rootPath_(std::move(rootPath)), nextReference_(rootReference + 1), random_(seed) {
    items_.resize(nextReference_);
    children_.resize(nextReference_);
    items_[root_] = ModelItem{0, u"", true};
    // The root is listed as a folder but not in all_, so it can receive children yet is never
    // drawn for a rename or delete.
    folders_.push_back(root_);
    folderAt_[root_] = 0;
}

// The item must not be a reference into items_, since the resize may move that storage.
void ModelTree::add(uint64_t reference, const ModelItem& item) {
    if (reference >= items_.size()) {
        items_.resize(reference + 1);
        children_.resize(reference + 1);
    }
    items_[reference] = item;
    children_[item.parent].push_back(reference);
    allAt_[reference] = all_.size();
    all_.push_back(reference);
    if (item.isDirectory) {
        folderAt_[reference] = folders_.size();
        folders_.push_back(reference);
    }
}

// Finds the old folder through items_, so it has to run before the item's parent is overwritten.
void ModelTree::unlink(uint64_t reference) {
    std::vector<uint64_t>& siblings = children_[items_[reference].parent];
    siblings.erase(std::find(siblings.begin(), siblings.end(), reference));
}

void ModelTree::erase(uint64_t reference) {
    unlink(reference);
    children_[reference].clear();
    dropPick(all_, allAt_, reference);
    dropPick(folders_, folderAt_, reference);
}

void ModelTree::eraseSubtree(uint64_t reference) {
    // below returns a finished list, so erasing while going through it is fine.
    for (const uint64_t item : below(reference)) erase(item);
    erase(reference);
}

uint64_t ModelTree::pickFolder() { return folders_[random_() % folders_.size()]; }
uint64_t ModelTree::pickItem() { return all_[random_() % all_.size()]; }

// Passing 0 as except leaves nobody out, because children are numbered above the root and none has
// reference 0.
bool ModelTree::nameTaken(uint64_t folder, const std::u16string& name, uint64_t except) const {
    for (const uint64_t child : children_[folder]) {
        if (child != except && equalIgnoringCase(items_[child].name, name)) return true;
    }
    return false;
}

// Draws until no sibling has the name in any letter case. A file may become docs12.PDF, or docs12
// when the empty extension is drawn; a folder gets no extension.
std::u16string ModelTree::freshName(uint64_t folder, bool isDirectory) {
    for (;;) {
        const char* syllable = syllables[random_() % std::size(syllables)];
        std::u16string name(syllable, syllable + std::char_traits<char>::length(syllable));
        for (const char digit : std::to_string(random_() % 5000)) name.push_back(static_cast<char16_t>(digit));
        const char* extension = extensions[random_() % std::size(extensions)];
        if (!isDirectory && *extension != 0) {
            name.push_back(u'.');
            while (*extension != 0) name.push_back(static_cast<char16_t>(*extension++));
        }
        if (!nameTaken(folder, name, 0)) return name;
    }
}

// An item counts as inside itself, which also rules out moving a folder into itself.
bool ModelTree::inside(uint64_t item, uint64_t folder) const {
    for (uint64_t up = item;; up = items_[up].parent) {
        if (up == folder) return true;
        if (up == root_) return false;
    }
}

void ModelTree::grow(size_t count) {
    while (all_.size() < count) {
        const uint64_t folder = pickFolder();
        const bool isDirectory = random_() % 100 < 8;
        add(nextReference_++, ModelItem{folder, freshName(folder, isDirectory), isDirectory});
    }
}

ModelChange ModelTree::randomChange() {
    ModelChange change;
    const unsigned roll = random_() % 100;
    // Rolls 0 to 34 create, 35 to 51 rename in place, 52 to 69 move, 70 to 87 delete and 88 to 99
    // replace. Under 16 items it creates whatever the roll, so pickItem never draws from an empty
    // list.
    if (roll < 35 || all_.size() < 16) {
        const uint64_t folder = pickFolder();
        const bool isDirectory = random_() % 100 < 20;
        change.kind = ModelChange::create;
        change.reference = nextReference_++;
        change.after = ModelItem{folder, freshName(folder, isDirectory), isDirectory};
        add(change.reference, change.after);
        return change;
    }
    change.reference = pickItem();
    change.before = items_[change.reference];
    if (roll < 70) {
        // A rename in place (a third of them in letter case only) or a move.
        change.kind = ModelChange::rename;
        change.after = change.before;
        if (roll < 52) {
            // A respelled name needs no check for clashes: it equals the old one ignoring case,
            // and no sibling had that.
            change.after.name = random_() % 3 == 0 ? respelled(change.before.name, random_)
                                                   : freshName(change.before.parent, change.before.isDirectory);
        } else {
            uint64_t target = pickFolder();
            for (int tries = 0; tries < 8 && inside(target, change.reference); ++tries) target = pickFolder();
            // After eight failed redraws the root serves as target, since it lies inside no other
            // item.
            if (inside(target, change.reference)) target = root_;
            change.after.parent = target;
            if (nameTaken(target, change.after.name, change.reference)) {
                change.after.name = freshName(target, change.after.isDirectory);
            }
        }
        unlink(change.reference);
        children_[change.after.parent].push_back(change.reference);
        items_[change.reference] = change.after;
        return change;
    }
    // Deletes of large subtrees would empty the tree; those take a file instead.
    if (change.before.isDirectory && below(change.reference).size() > 500) {
        for (int tries = 0; tries < 16 && items_[change.reference].isDirectory; ++tries) change.reference = pickItem();
        change.before = items_[change.reference];
        // Nothing has been applied yet, so starting over with a new roll is harmless. A folder
        // with at most 500 items below it is accepted here.
        if (change.before.isDirectory && below(change.reference).size() > 500) return randomChange();
    }
    // Has to precede eraseSubtree, which clears the child lists that below walks.
    for (const uint64_t item : below(change.reference)) change.below.emplace_back(item, items_[item]);
    eraseSubtree(change.reference);
    if (roll < 88) {
        change.kind = ModelChange::remove;
        return change;
    }
    // The reference comes back as another item: elsewhere, maybe of the other kind.
    change.kind = ModelChange::replace;
    // Drawn after the erase, so the new parent cannot be the item itself or a folder that went
    // with it.
    const uint64_t folder = pickFolder();
    const bool isDirectory = random_() % 2 == 0;
    change.after = ModelItem{folder, freshName(folder, isDirectory), isDirectory};
    add(change.reference, change.after);
    return change;
}

std::u16string ModelTree::pathOf(uint64_t reference) const {
    std::vector<const std::u16string*> names;
    for (uint64_t up = reference; up != root_; up = items_[up].parent) names.push_back(&items_[up].name);
    std::u16string path = rootPath_;
    for (auto name = names.rbegin(); name != names.rend(); ++name) {
        if (!path.empty() && path.back() != u'\\') path.push_back(u'\\');
        path += **name;
    }
    return path;
}

std::vector<std::pair<uint64_t, std::u16string>> ModelTree::folderPaths() const {
    std::vector<std::pair<uint64_t, std::u16string>> out{{root_, rootPath_}};
    // The result doubles as the queue, which puts parents before children. It is walked by index
    // because emplace_back may move the elements.
    for (size_t next = 0; next < out.size(); ++next) {
        for (const uint64_t child : children_[out[next].first]) {
            const ModelItem& item = items_[child];
            if (!item.isDirectory) continue;
            std::u16string path = out[next].second;
            if (!path.empty() && path.back() != u'\\') path.push_back(u'\\');
            out.emplace_back(child, path + item.name);
        }
    }
    return out;
}

std::vector<ModelEntry> ModelTree::entries() const {
    std::vector<ModelEntry> out;
    out.reserve(all_.size());
    // The path view points into a buffer that the next entry overwrites, hence the copy into a
    // string.
    forEachEntry([&](uint64_t reference, const ModelItem& item, std::u16string_view path) {
        out.push_back({reference, item.parent, std::u16string(path), item.isDirectory});
    });
    std::sort(out.begin(), out.end());
    return out;
}

std::vector<uint64_t> ModelTree::below(uint64_t folder) const {
    std::vector<uint64_t> out;
    // Each item is pushed twice: the first pop puts it back marked as expanded, under its
    // children, and the second emits it. For folder 5 with children 6 and 7, and 8 inside 6, the
    // result is 7, 8, 6.
    std::vector<std::pair<uint64_t, bool>> pending{{folder, false}};
    while (!pending.empty()) {
        auto [item, expanded] = pending.back();
        pending.pop_back();
        if (expanded) {
            if (item != folder) out.push_back(item);
            continue;
        }
        pending.emplace_back(item, true);
        for (const uint64_t child : children_[item]) pending.emplace_back(child, false);
    }
    return out;
}

FileIndex indexOf(const ModelTree& model, bool includeDirectories) {
    FileIndex built;
    built.rootReference = model.root();
    built.rootPath = model.pathOf(model.root());
    // entries() leaves the root out, so it is entered here by hand.
    built.directories[model.root()] = DirectoryEntry{0, u"", true};
    for (ModelEntry& entry : model.entries()) {
        const ModelItem& item = model.item(entry.reference);
        built.directories[entry.reference] = DirectoryEntry{item.parent, item.name, item.isDirectory};
        if (entry.isDirectory && !includeDirectories) continue;
        FileRecord& record = built.records.emplace_back();
        record.fileReference = entry.reference;
        record.parentReference = entry.parent;
        record.path = std::move(entry.path);
        record.isDirectory = entry.isDirectory;
    }
    return built;
}
