/*
 * Keeps one pointer per thread in a fiber-local slot, whose callback hands it to
 * releaseThreadSlot.
 */
#include "platform/thread_slot.h"

#include <windows.h>

#include <new>

namespace {

void WINAPI releaseAtThreadEnd(void* value) { releaseThreadSlot(value); }

DWORD slotIndex() {
    static const DWORD index = [] {
        const DWORD made = FlsAlloc(releaseAtThreadEnd);
        // Throwing leaves the static uninitialised, so the next call tries again.
        if (made == FLS_OUT_OF_INDEXES) throw std::bad_alloc();
        return made;
    }();
    return index;
}

}  // namespace

void* threadSlot() { return FlsGetValue(slotIndex()); }

void setThreadSlot(void* value) {
    if (!FlsSetValue(slotIndex(), value)) throw std::bad_alloc();
}
