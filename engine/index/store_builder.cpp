/*
 * Appends records to the column store one by one, giving each a folder node, a name in the arenas
 * and an extension id. A folder is sought first in the previous entry's folder, then by hash among
 * the paths already met, then under its parent, and only then part by part. Whatever route finds
 * it, the text and node are kept to shorten the next search. Excluded entries are dropped before
 * any column grows, so the columns stay the same length. The look-up tables are left to
 * finishStore.
 */
#include "engine/index/store_builder.h"

#include <algorithm>
#include <cstring>
#include <stdexcept>

#include "platform/case_compare.h"

void StoreBuilder::reserve(size_t entries, size_t nameUnits) {
    // The slack matches what keepRoomFor accepts: 3200 entries reserve 3200 + 100 + 16 = 3316,
    // within its range of 3316 to 3435, so the column is not copied later.
    const size_t count = roomFor(entryCount(store_) + entries);
    forEachColumn(store_, [&](auto& column) { column.reserve(count); });
    store_.names.reserve(roomFor(store_.names.size() + nameUnits));
    store_.foldedNames.reserve(roomFor(store_.foldedNames.size() + nameUnits));
}

namespace {

// Eight bytes at a time: the table is probed once per entry.
uint64_t textHash(std::u16string_view text) {
    const auto* bytes = reinterpret_cast<const unsigned char*>(text.data());
    const size_t size = text.size() * sizeof(char16_t);
    // The length goes into the seed because the tail is padded with zeros: without it, a text and
    // the same text with a zero unit added could hash alike. Ten bytes make one full word and a
    // tail of two.
    uint64_t hash = 0x9E3779B97F4A7C15ULL ^ size;
    size_t at = 0;
    for (; at + 8 <= size; at += 8) {
        uint64_t word = 0;
        std::memcpy(&word, bytes + at, 8);
        hash = (hash ^ word) * 0xBF58476D1CE4E5B9ULL;
        // Multiplying carries bits only upward, while slots are picked by the low bits, so the
        // high ones are folded back down.
        hash ^= hash >> 31;
    }
    uint64_t tail = 0;
    if (at < size) std::memcpy(&tail, bytes + at, size - at);
    hash = (hash ^ tail) * 0x94D049BB133111EBULL;
    return hash ^ (hash >> 29);
}

// The folder part of a path, and whether it has one.
bool folderPart(std::u16string_view path, std::u16string_view& folder) {
    const size_t cut = path.rfind(u'\\');
    // No backslash differs from an empty folder: "\x" has the folder "" and returns true, "x"
    // returns false.
    if (cut == std::u16string_view::npos) return false;
    folder = path.substr(0, cut);
    return true;
}

}  // namespace

uint64_t StoreBuilder::folderKey(const FileRecord& record) const {
    std::u16string_view folder;
    if (!folderPart(record.path, folder)) return 0;
    const uint64_t hash = textHash(folder);
    // Only a hint. The key is the whole hash, not a slot, so it stays good if the table grows
    // before add is called.
    if (!seen_.empty()) __builtin_prefetch(&seen_[hash & (seen_.size() - 1)]);
    return hash;
}

void StoreBuilder::prefetchFolderText(uint64_t key) const {
    if (seen_.empty()) return;
    // Looks at the home slot alone; after a collision this fetches another folder's text, which
    // costs time but changes no result.
    const SeenFolder& folder = seen_[key & (seen_.size() - 1)];
    if (folder.node == 0) return;
    const auto* text = reinterpret_cast<const char*>(seenText_.data() + folder.start);
    for (size_t at = 0; at < folder.length * sizeof(char16_t); at += 64) __builtin_prefetch(text + at);
}

uint32_t StoreBuilder::seenNode(uint64_t hash, std::u16string_view path) const {
    if (seen_.empty()) return 0;
    const size_t mask = seen_.size() - 1;
    // Ends at an empty slot, which exists because remember keeps the table at most half full.
    // Equal hashes don't prove equal paths, so the text is compared too.
    for (size_t slot = hash & mask; seen_[slot].node != 0; slot = (slot + 1) & mask) {
        const SeenFolder& folder = seen_[slot];
        if (folder.hash == hash && sameUnits(std::u16string_view(seenText_).substr(folder.start, folder.length), path)) {
            return folder.node;
        }
    }
    return 0;
}

uint32_t StoreBuilder::folderOf(std::u16string_view path, uint64_t hash) {
    // Node 0 means no folder is held yet; without that test an empty folder path would match the
    // initially empty lastFolder_.
    if (lastNode_ != 0 && sameUnits(path, lastFolder_)) return lastNode_;
    uint32_t node = seenNode(hash, path);
    if (node == 0) {
        // A new folder; its parent is most often known already.
        std::u16string_view parent;
        if (!folderPart(path, parent)) {
            node = folderChild(store_.folders, 0, path);
        } else if (const uint32_t parentNode = seenNode(textHash(parent), parent); parentNode != 0) {
            // For "C:\a\b" the parent "C:\a" has 4 units, so the new name starts at unit 5, past
            // the backslash.
            node = folderChild(store_.folders, parentNode, path.substr(parent.size() + 1));
        } else {
            node = internFolderPath(path);
        }
        // Only the whole path is remembered, not the ancestors that interning passed through.
        remember(hash, path, node);
    }
    lastFolder_.assign(path);
    lastNode_ = node;
    return node;
}

// Doesn't look for duplicates: call it only after seenNode has missed.
void StoreBuilder::remember(uint64_t hash, std::u16string_view path, uint32_t node) {
    // With 1024 slots the 512th folder still fits; the 513th doubles the table. Stored hashes
    // place the old folders again without reading their text.
    if ((seenCount_ + 1) * 2 > seen_.size()) {
        std::vector<SeenFolder> old = std::move(seen_);
        seen_.assign(old.empty() ? 1024 : old.size() * 2, SeenFolder{});
        seenCount_ = 0;
        for (const SeenFolder& folder : old) {
            if (folder.node == 0) continue;
            size_t slot = folder.hash & (seen_.size() - 1);
            while (seen_[slot].node != 0) slot = (slot + 1) & (seen_.size() - 1);
            seen_[slot] = folder;
            ++seenCount_;
        }
    }
    const size_t mask = seen_.size() - 1;
    size_t slot = hash & mask;
    while (seen_[slot].node != 0) slot = (slot + 1) & mask;
    // The start is taken before the append. It is an offset, not a pointer, since seenText_ may
    // move as it grows.
    seen_[slot] = SeenFolder{hash, seenText_.size(), path.size(), node};
    seenText_.append(path);
    ++seenCount_;
}

uint32_t StoreBuilder::internFolderPath(std::u16string_view path) {
    // The previous folder's parts that this one shares: each ends where both
    // texts still agree, and this one ends there or goes on with a backslash.
    const size_t common =
        static_cast<size_t>(std::mismatch(path.begin(), path.end(), partsText_.begin(), partsText_.end()).first -
                            path.begin());
    size_t kept = 0;
    while (kept < lastParts_.size()) {
        const size_t end = lastParts_[kept].first;
        // After "C:\a\bc" (ends 2, 4, 7), "C:\a\bd" agrees for 6 units and keeps two parts,
        // leaving "bd" to add. The backslash test stops "C:\ab" from taking "C:\a" as its parent.
        if (end > common || (end < path.size() && path[end] != u'\\')) break;
        ++kept;
    }
    lastParts_.resize(kept);
    partsText_.assign(path);
    // The path is an ancestor of the one interned last, or the same. Going on would start past its
    // end, where substr throws.
    if (kept > 0 && lastParts_.back().first == path.size()) return lastParts_.back().second;
    uint32_t node = kept == 0 ? 0 : lastParts_.back().second;
    size_t from = kept == 0 ? 0 : lastParts_.back().first + 1;
    for (;;) {
        // The first part hangs under "no folder"; an empty part is a name too.
        const size_t cut = path.find(u'\\', from);
        const size_t end = cut == std::u16string_view::npos ? path.size() : cut;
        node = folderChild(store_.folders, node, path.substr(from, end - from));
        lastParts_.emplace_back(end, node);
        if (cut == std::u16string_view::npos) return node;
        from = cut + 1;
    }
}

uint32_t StoreBuilder::extensionOf(std::u16string_view extension) {
    if (extension.empty()) return 0;
    if (sameUnits(extension, lastExtension_)) return lastExtensionId_;
    key_.assign(extension);
    // Id 0 is the empty extension that the list starts with, so in a new store the first real one
    // gets 1. The id is the list's size before the push, which keeps ids and positions in step.
    const auto [found, added] = store_.extensionIds.try_emplace(key_, static_cast<uint32_t>(store_.extensions.size()));
    if (added) store_.extensions.push_back(key_);
    lastExtension_.assign(extension);
    lastExtensionId_ = found->second;
    return lastExtensionId_;
}

void StoreBuilder::add(const FileRecord& record) {
    std::u16string_view folder;
    add(record, folderPart(record.path, folder) ? textHash(folder) : 0);
}

// The list is taken once and held for the builder's life, so all entries meet the same exclusions;
// a null list filters nothing.
StoreBuilder::StoreBuilder(InstalledIndex& store) : store_(store), exclusions_(indexExclusions()) {
    if (exclusions_) excludedFolders_.emplace(*exclusions_);
}

// The key must be folderKey of this same record; it is not read when the path has no backslash.
void StoreBuilder::add(const FileRecord& record, uint64_t key) {
    const std::u16string_view path = record.path;
    const size_t cut = path.rfind(u'\\');
    const std::u16string_view name = cut == std::u16string_view::npos ? path : path.substr(cut + 1);
    const uint32_t folder = cut == std::u16string_view::npos ? 0 : folderOf(path.substr(0, cut), key);
    // Exclusion is tested on the folder's node, so the folder is resolved first and its node stays
    // in the tree even when the entry is dropped.
    if (excludedFolders_ && (excludedFolders_->excludes(store_.folders, folder) ||
                             (!name.empty() && excludesName(*exclusions_, name)) || isListedPath(*exclusions_, path))) {
        return;
    }
    store_.folder.push_back(folder);
    const size_t start = store_.names.size();
    // Name starts are 32-bit; an arena past that cannot be stored.
    if (start + name.size() > UINT32_MAX) throw std::length_error("name arena full");
    store_.nameStart.push_back(static_cast<uint32_t>(start));
    store_.nameLength.push_back(static_cast<uint32_t>(name.size()));
    store_.names.append(name);
    // Folding maps unit to unit, so one start and length serve both arenas.
    store_.foldedNames.resize(start + name.size());
    const char16_t* table = upperCaseTable();
    char16_t* folded = store_.foldedNames.data() + start;
    for (size_t i = 0; i < name.size(); ++i) folded[i] = table[name[i]];
    store_.extension.push_back(extensionOf(record.extension));
    store_.category.push_back(record.category);
    store_.isDirectory.push_back(record.isDirectory ? 1 : 0);
    store_.fileReference.push_back(record.fileReference);
    store_.parentReference.push_back(record.parentReference);
    store_.size.push_back(record.size);
    store_.createdUnix.push_back(record.createdUnix);
    store_.modifiedUnix.push_back(record.modifiedUnix);
    store_.changedUnix.push_back(record.changedUnix);
}
