// File reference -> positions of its entries, for the installed index. A
// file with several names (NTFS hard links) has an entry per name, all with
// its reference: each has a slot of its own.
//
// A node-based map costs about 50 bytes a record; this table holds only the
// position (4 bytes a slot, at most half full) and reads the key back from the
// index's own reference column. Open addressing with linear probing; removal
// shifts the following slots back, so no tombstones build up under live
// updates.
#pragma once

#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <vector>

#include "engine/index/file_record.h"

class ReferenceTable {
public:
    static constexpr uint32_t none = UINT32_MAX;

    // references is the column the positions point into; it must hold every
    // stored position's key while the table is used.
    // One position of the reference (its only one for a file of one name).
    uint32_t lookup(const std::vector<uint64_t>& references, uint64_t reference) const {
        if (slots_.empty()) return none;
        for (size_t slot = home(reference);; slot = next(slot)) {
            const uint32_t position = slots_[slot];
            if (position == none) return none;
            if (references[position] == reference) return position;
        }
    }

    // Calls each(position) for every position of the reference.
    template <typename Each>
    void forEach(const std::vector<uint64_t>& references, uint64_t reference, Each each) const {
        if (slots_.empty()) return;
        for (size_t slot = home(reference); slots_[slot] != none; slot = next(slot)) {
            if (references[slots_[slot]] == reference) each(slots_[slot]);
        }
    }

    // Adds references[position]'s key at position, beside any it has.
    void insert(const std::vector<uint64_t>& references, uint32_t position) {
        if ((count_ + 1) * 2 > slots_.size()) grow(references);
        size_t slot = home(references[position]);
        while (slots_[slot] != none) slot = next(slot);
        slots_[slot] = position;
        ++count_;
    }

    // The slot of from now holds to (an entry moved); references[from] still
    // holds the key.
    void repoint(const std::vector<uint64_t>& references, uint32_t from, uint32_t to) {
        const size_t slot = slotOf(references, from);
        if (slot != noSlot) slots_[slot] = to;
    }

    // Removes the slot of exactly this position.
    void erasePosition(const std::vector<uint64_t>& references, uint32_t position) {
        const size_t slot = slotOf(references, position);
        if (slot != noSlot) eraseSlot(references, slot);
    }

    // Sets the position of references[position]'s key, replacing an earlier one.
    void assign(const std::vector<uint64_t>& references, uint32_t position) {
        if ((count_ + 1) * 2 > slots_.size()) grow(references);
        const uint64_t reference = references[position];
        size_t slot = home(reference);
        for (; slots_[slot] != none; slot = next(slot)) {
            if (references[slots_[slot]] == reference) {
                slots_[slot] = position;
                return;
            }
        }
        slots_[slot] = position;
        ++count_;
    }

    void erase(const std::vector<uint64_t>& references, uint64_t reference) {
        if (slots_.empty()) return;
        size_t slot = home(reference);
        for (;; slot = next(slot)) {
            if (slots_[slot] == none) return;
            if (references[slots_[slot]] == reference) break;
        }
        eraseSlot(references, slot);
    }

    // Every position mapped, names of one file side by side included.
    void rebuild(const std::vector<uint64_t>& references) {
        size_t capacity = 16;
        while (capacity < references.size() * 2 + 2) capacity *= 2;
        slots_.assign(capacity, none);
        count_ = 0;
        // The slots are met in no order: ask for them a few entries ahead.
        constexpr size_t ahead = 16;
        for (size_t i = 0; i < references.size(); ++i) {
            if (i + ahead < references.size()) __builtin_prefetch(&slots_[home(references[i + ahead])]);
            insert(references, static_cast<uint32_t>(i));
        }
    }

    void clear() {
        std::vector<uint32_t>().swap(slots_);
        count_ = 0;
    }

    size_t size() const { return count_; }
    bool empty() const { return count_ == 0; }
    size_t bytes() const { return slots_.capacity() * sizeof(uint32_t); }

private:
    static constexpr size_t noSlot = SIZE_MAX;

    size_t slotOf(const std::vector<uint64_t>& references, uint32_t position) const {
        if (slots_.empty()) return noSlot;
        for (size_t slot = home(references[position]); slots_[slot] != none; slot = next(slot)) {
            if (slots_[slot] == position) return slot;
        }
        return noSlot;
    }

    void eraseSlot(const std::vector<uint64_t>& references, size_t slot) {
        // Backward shift: move up every later slot of the run that may sit
        // no earlier than the gap.
        size_t gap = slot;
        for (size_t probe = next(gap); slots_[probe] != none; probe = next(probe)) {
            const size_t wanted = home(references[slots_[probe]]);
            const bool movable = gap <= probe ? (wanted <= gap || wanted > probe) : (wanted <= gap && wanted > probe);
            if (movable) {
                slots_[gap] = slots_[probe];
                gap = probe;
            }
        }
        slots_[gap] = none;
        --count_;
    }

    size_t home(uint64_t reference) const { return ReferenceHash{}(reference) & (slots_.size() - 1); }
    size_t next(size_t slot) const { return (slot + 1) & (slots_.size() - 1); }

    void grow(const std::vector<uint64_t>& references) {
        std::vector<uint32_t> old = std::move(slots_);
        slots_.assign(old.empty() ? 16 : old.size() * 2, none);
        count_ = 0;
        for (const uint32_t position : old) {
            if (position != none) insert(references, position);
        }
    }

    std::vector<uint32_t> slots_;
    size_t count_ = 0;
};
