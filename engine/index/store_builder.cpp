#include "engine/index/store_builder.h"

#include <algorithm>
#include <stdexcept>

#include "platform/case_compare.h"

void StoreBuilder::reserve(size_t entries, size_t nameUnits) {
    const size_t count = entryCount(store_) + entries;
    forEachColumn(store_, [&](auto& column) { column.reserve(count); });
    store_.names.reserve(store_.names.size() + nameUnits);
    store_.foldedNames.reserve(store_.foldedNames.size() + nameUnits);
}

uint32_t StoreBuilder::folderOf(std::u16string_view path) {
    if (!lastParts_.empty() && path == lastFolder_) return lastParts_.back().second;
    // The previous folder's parts that this one shares: each ends where both
    // texts still agree, and this one ends there or goes on with a backslash.
    const size_t common =
        static_cast<size_t>(std::mismatch(path.begin(), path.end(), lastFolder_.begin(), lastFolder_.end()).first -
                            path.begin());
    size_t kept = 0;
    while (kept < lastParts_.size()) {
        const size_t end = lastParts_[kept].first;
        if (end > common || (end < path.size() && path[end] != u'\\')) break;
        ++kept;
    }
    lastParts_.resize(kept);
    lastFolder_.assign(path);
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
    if (extension == lastExtension_) return lastExtensionId_;
    key_.assign(extension);
    const auto [found, added] = store_.extensionIds.try_emplace(key_, static_cast<uint32_t>(store_.extensions.size()));
    if (added) store_.extensions.push_back(key_);
    lastExtension_.assign(extension);
    lastExtensionId_ = found->second;
    return lastExtensionId_;
}

void StoreBuilder::add(const FileRecord& record) {
    const std::u16string_view path = record.path;
    const size_t cut = path.rfind(u'\\');
    const std::u16string_view name = cut == std::u16string_view::npos ? path : path.substr(cut + 1);
    store_.folder.push_back(cut == std::u16string_view::npos ? 0 : folderOf(path.substr(0, cut)));
    const size_t start = store_.names.size();
    // Name starts are 32-bit; an arena past that cannot be stored.
    if (start + name.size() > UINT32_MAX) throw std::length_error("name arena full");
    store_.nameStart.push_back(static_cast<uint32_t>(start));
    store_.nameLength.push_back(static_cast<uint32_t>(name.size()));
    store_.names.append(name);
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
