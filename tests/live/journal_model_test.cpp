// Random journal batches over a large tree, applied to the store and to a
// plain model of full paths: both must hold the same entries after every
// batch, whatever mix of creates, renames (case-only ones too), moves,
// deletes of files and subtrees and reused references the batch brings.
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "base/utf_text.h"
#include "engine/core/index_install.h"
#include "engine/indexing/usn_record.h"
#include "engine/live/apply_usn_changes.h"
#include "tests/support/model_tree.h"

namespace {

constexpr uint64_t root = 5;
constexpr uint32_t reasonCreate = 0x00000100;

InstalledIndex installed(const ModelTree& model, bool includeDirectories) {
    InstalledIndex index;
    installIndex(index, indexOf(model, includeDirectories));
    return index;
}

std::vector<ModelEntry> storeEntries(const InstalledIndex& index) {
    std::vector<ModelEntry> out(entryCount(index));
    for (size_t i = 0; i < out.size(); ++i) {
        out[i] = {index.fileReference[i], index.parentReference[i], pathAt(index, i), index.isDirectory[i] != 0};
    }
    std::sort(out.begin(), out.end());
    return out;
}

// An entry with its path as a hash.
struct Print {
    uint64_t reference = 0;
    uint64_t parent = 0;
    uint64_t path = 0;
    bool isDirectory = false;
    bool operator<(const Print& other) const { return reference < other.reference; }
    bool operator==(const Print& other) const = default;
};

std::vector<Print> storePrints(const InstalledIndex& index) {
    std::vector<Print> out(entryCount(index));
    std::u16string path;
    for (size_t i = 0; i < out.size(); ++i) {
        pathAt(index, i, path);
        out[i] = {index.fileReference[i], index.parentReference[i], pathPrint(path), index.isDirectory[i] != 0};
    }
    std::sort(out.begin(), out.end());
    return out;
}

std::vector<Print> modelPrints(const ModelTree& model, bool includeDirectories) {
    std::vector<Print> out;
    model.forEachEntry([&](uint64_t reference, const ModelItem& item, std::u16string_view path) {
        if (includeDirectories || !item.isDirectory) {
            out.push_back({reference, item.parent, pathPrint(path), item.isDirectory});
        }
    });
    std::sort(out.begin(), out.end());
    return out;
}

std::vector<ModelEntry> modelEntries(const ModelTree& model, bool includeDirectories) {
    std::vector<ModelEntry> out = model.entries();
    if (!includeDirectories) std::erase_if(out, [](const ModelEntry& entry) { return entry.isDirectory; });
    return out;
}

// The first few differences, readable, rather than two vectors of 50,000.
std::string differences(const std::vector<ModelEntry>& store, const std::vector<ModelEntry>& model) {
    std::string out = "store " + std::to_string(store.size()) + " entries, model " + std::to_string(model.size());
    const auto text = [](const ModelEntry& entry) {
        return std::to_string(entry.reference) + " " + wideToUtf8(entry.path) + (entry.isDirectory ? " (folder)" : "") +
               " in " + std::to_string(entry.parent);
    };
    size_t shown = 0;
    for (size_t s = 0, m = 0; (s < store.size() || m < model.size()) && shown < 5;) {
        if (s < store.size() && m < model.size() && store[s] == model[m]) {
            ++s, ++m;
            continue;
        }
        ++shown;
        if (m == model.size() || (s < store.size() && store[s].reference < model[m].reference)) {
            out += "\n  only in the store: " + text(store[s++]);
        } else if (s == store.size() || model[m].reference < store[s].reference) {
            out += "\n  only in the model: " + text(model[m++]);
        } else {
            out += "\n  store " + text(store[s++]) + "\n  model " + text(model[m++]);
        }
    }
    return out;
}

// How the journal reports a change: a rename as its old-name half (now and
// then) and its new-name half; a folder's delete as its own record alone or
// after one for each item below it, as NTFS writes them.
void report(const ModelChange& change, std::mt19937_64& random, std::vector<UsnChange>& batch) {
    const auto removal = [&] {
        if (!change.below.empty() && random() % 2 == 0) {
            for (const auto& [reference, item] : change.below) {
                batch.push_back({reference, item.parent, item.name, item.isDirectory, usnReasonFileDelete});
            }
        }
        batch.push_back({change.reference, change.before.parent, change.before.name, change.before.isDirectory,
                         usnReasonFileDelete});
    };
    switch (change.kind) {
        case ModelChange::create:
            batch.push_back({change.reference, change.after.parent, change.after.name, change.after.isDirectory,
                             reasonCreate});
            break;
        case ModelChange::rename:
            if (random() % 2 == 0) {
                batch.push_back({change.reference, change.before.parent, change.before.name,
                                 change.before.isDirectory, usnReasonRenameOldName});
            }
            batch.push_back({change.reference, change.after.parent, change.after.name, change.after.isDirectory,
                             usnReasonRenameNewName});
            break;
        case ModelChange::remove:
            removal();
            break;
        case ModelChange::replace:
            // An item of the other kind may arrive with no delete before it;
            // a folder for a folder without one would be a move.
            if (change.before.isDirectory == change.after.isDirectory || random() % 2 == 0) removal();
            batch.push_back({change.reference, change.after.parent, change.after.name, change.after.isDirectory,
                             reasonCreate});
            break;
    }
}

TEST(JournalModel, RandomBatchesLeaveTheStoreEqualToAModelOfFullPaths) {
    for (const bool includeDirectories : {true, false}) {
        SCOPED_TRACE(includeDirectories ? "with folders" : "files only");
        ModelTree model(root, u"T:\\", includeDirectories ? 34 : 43);
        model.grow(50000);
        InstalledIndex index = installed(model, includeDirectories);
        ASSERT_EQ(storeEntries(index), modelEntries(model, includeDirectories));
        for (int round = 0; round < 40; ++round) {
            std::vector<UsnChange> batch;
            const size_t changes = 1 + model.random()() % 24;
            for (size_t c = 0; c < changes; ++c) report(model.randomChange(), model.random(), batch);
            std::vector<FileLookup> missed;
            applyUsnChanges(index, batch, includeDirectories, {}, missed);
            if (storePrints(index) == modelPrints(model, includeDirectories)) continue;
            FAIL() << "after batch " << round << ": "
                   << differences(storeEntries(index), modelEntries(model, includeDirectories));
        }
    }
}

}  // namespace
