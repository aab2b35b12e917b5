// Random changes on a walked drive of 50,000 entries, each burst reconciled
// from the folders a watcher would name: the index must hold exactly the
// paths of a plain model of the disk after every burst.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

#include "base/utf_text.h"
#include "engine/core/index_install.h"
#include "engine/indexing/volume_walk.h"
#include "engine/live/folder_reconcile.h"
#include "tests/support/model_tree.h"
#include "tests/support/temp_tree.h"

namespace {

using Listing = std::vector<std::pair<std::u16string, bool>>;

// Repeats on the real temporary folder what the model does in memory. It keeps references to both,
// so the tree and the model must outlive it.
class Disk {
public:
    Disk(TempTree& tree, ModelTree& model) : tree_(tree), model_(model) {}

    // Adds a separator only where the folder's path does not end in one, as a drive root does:
    // "W:\" and "a" give "W:\a", not "W:\\a". The folder's path must not be empty.
    std::u16string childPath(uint64_t folder, const std::u16string& name) const {
        std::u16string path = model_.pathOf(folder);
        if (path.back() != u'\\') path.push_back(u'\\');
        return path + name;
    }

    // The path must lie under the engine root, whose length is cut off without a check. With the
    // root "W:", the path "W:\a\b" leaves "\a\b", then "a\b", and is looked up as "a/b". A root
    // that ends in a backslash leaves no leading one to erase.
    std::filesystem::path native(const std::u16string& path) const {
        std::u16string relative = path.substr(tree_.engineRoot().size());
        if (!relative.empty() && relative[0] == u'\\') relative.erase(0, 1);
        std::replace(relative.begin(), relative.end(), u'\\', u'/');
        return tree_.nativePath(wideToUtf8(relative));
    }

    // Creates one level only, so the parent must exist. The unnamed stream creates an empty file
    // and closes it at the end of the statement.
    void make(const std::u16string& path, bool isDirectory) const {
        if (isDirectory) std::filesystem::create_directory(native(path));
        else std::ofstream(native(path), std::ios::binary);
    }

    // Applies the model's change to the disk and notes the folders a watcher
    // would name for it: where the item was, where it is, and a folder that
    // arrived with its contents as a subtree.
    void apply(const ModelChange& change, std::vector<DirectoryChange>& changes) const {
        // A create has no before and a remove has no after. The model has already made the change,
        // so parent paths are looked up in its new state; they still fit, because it is the item
        // that changed and not its parents.
        const bool had = change.kind != ModelChange::create;
        const bool has = change.kind != ModelChange::remove;
        const std::u16string before = had ? childPath(change.before.parent, change.before.name) : u"";
        const std::u16string after = has ? childPath(change.after.parent, change.after.name) : u"";
        if (change.kind == ModelChange::rename) {
            // Through another name: a file system that ignores case (Wine's)
            // may take a rename to the same name in other letters for none.
            const std::filesystem::path passing = native(before + u".passing");
            std::filesystem::rename(native(before), passing);
            std::filesystem::rename(passing, native(after));
        } else {
            // The old item goes first, with everything below it, so that the new one can take the
            // same path.
            if (had) std::filesystem::remove_all(native(before));
            if (has) make(after, change.after.isDirectory);
        }
        // Duplicates are left for mergeChanges. A folder moved from A to B as x gives A, B, and
        // B\x as a subtree; a file renamed in place names its folder twice.
        if (had) changes.push_back({model_.pathOf(change.before.parent), false});
        if (has) changes.push_back({model_.pathOf(change.after.parent), false});
        if (has && change.after.isDirectory) changes.push_back({after, true});
    }

private:
    TempTree& tree_;
    ModelTree& model_;
};

// Each entry's path hash and kind, sorted.
std::vector<uint64_t> storePrints(const InstalledIndex& index) {
    // One string serves for all entries, which saves making a new one for each of some 50,000
    // paths in every burst.
    std::vector<uint64_t> out(entryCount(index));
    std::u16string path;
    for (size_t i = 0; i < out.size(); ++i) {
        pathAt(index, i, path);
        // The kind flips the lowest bit, so a file and a folder at the same path differ. The
        // stored value must be 0 or 1 to match modelPrints.
        out[i] = pathPrint(path) ^ index.isDirectory[i];
    }
    std::sort(out.begin(), out.end());
    return out;
}

// Must combine hash and kind exactly as storePrints does, and sort, because the two sides list
// their entries in different orders.
std::vector<uint64_t> modelPrints(const ModelTree& model) {
    std::vector<uint64_t> out;
    model.forEachEntry([&](uint64_t, const ModelItem& item, std::u16string_view path) {
        out.push_back(pathPrint(path) ^ (item.isDirectory ? 1 : 0));
    });
    std::sort(out.begin(), out.end());
    return out;
}

// The readable counterpart of storePrints, with whole paths. It costs more, so it is used for the
// first comparison and to explain a failure.
Listing storeListing(const InstalledIndex& index) {
    Listing out(entryCount(index));
    for (size_t i = 0; i < out.size(); ++i) out[i] = {pathAt(index, i), index.isDirectory[i] != 0};
    std::sort(out.begin(), out.end());
    return out;
}

Listing modelListing(const ModelTree& model) {
    Listing out;
    model.forEachEntry([&](uint64_t, const ModelItem& item, std::u16string_view path) {
        out.emplace_back(std::u16string(path), item.isDirectory);
    });
    std::sort(out.begin(), out.end());
    return out;
}

// Both listings must be sorted, as set_difference requires. An entry twice in the store and once
// in the model shows up as only in the store. A path whose kind is wrong appears on both sides, as
// the kind is compared but not printed.
std::string differences(const Listing& store, const Listing& model) {
    std::string out = "store " + std::to_string(store.size()) + " entries, model " + std::to_string(model.size());
    Listing onlyStore;
    Listing onlyModel;
    std::set_difference(store.begin(), store.end(), model.begin(), model.end(), std::back_inserter(onlyStore));
    std::set_difference(model.begin(), model.end(), store.begin(), store.end(), std::back_inserter(onlyModel));
    // At most five paths a side keep the message short; the sizes in its first line show the full
    // extent.
    for (size_t i = 0; i < std::min<size_t>(onlyStore.size(), 5); ++i) {
        out += "\n  only in the store: " + wideToUtf8(onlyStore[i].first);
    }
    for (size_t i = 0; i < std::min<size_t>(onlyModel.size(), 5); ++i) {
        out += "\n  only in the model: " + wideToUtf8(onlyModel[i].first);
    }
    return out;
}

TEST(ReconcileModel, RandomBurstsLeaveTheIndexEqualToAModelOfTheDisk) {
    TempTree tree;
    ModelTree model(1, tree.engineRoot(), 3434);
    model.grow(50000);
    const Disk disk(tree, model);
    // By reference: a folder is made before anything placed in it.
    for (const ModelEntry& entry : model.entries()) disk.make(entry.path, entry.isDirectory);
    FileIndex walked;
    bool cancelled = false;
    std::string error;
    ASSERT_TRUE(indexFolderWalk(tree.engineRoot(), walked, true, WorkTicket{}, cancelled, error)) << error;
    InstalledIndex index;
    installIndex(index, std::move(walked));
    // If the first walk already differed, every later comparison would blame the reconciling for
    // it.
    ASSERT_EQ(storeListing(index), modelListing(model));

    for (int burst = 0; burst < 30; ++burst) {
        std::vector<DirectoryChange> changes;
        // Gives 1 to 24 changes: a random 47 leaves 23 after the modulo, hence 24.
        const size_t count = 1 + model.random()() % 24;
        for (size_t c = 0; c < count; ++c) disk.apply(model.randomChange(), changes);
        std::vector<FolderScan> scans;
        // Scanning starts after the whole burst, so a folder named early may have been renamed or
        // deleted since, and the scan has to cope with that.
        for (const DirectoryChange& change : mergeChanges(std::move(changes))) scans.push_back(scanFolder(change));
        reconcileScans(index, tree.engineRoot(), scans, true);

        // The hashes are compared first, and the long listings are built only for a mismatch. FAIL
        // ends the test there, since later bursts would start from a wrong index.
        if (storePrints(index) != modelPrints(model)) {
            FAIL() << "after burst " << burst << ": " << differences(storeListing(index), modelListing(model));
        }
        // Works on a copy, because sorting the index's own column would separate the references
        // from their rows. Once sorted, equal references are neighbours.
        std::vector<uint64_t> references = index.fileReference;
        std::sort(references.begin(), references.end());
        ASSERT_EQ(std::adjacent_find(references.begin(), references.end()), references.end()) << "a reference twice";
    }
}

}  // namespace
