/*
 * Chains a thread's exit callbacks in a linked list whose head lives in the thread's slot;
 * registering pushes at the front, so the release walk runs newest first.
 */
#include "platform/thread_exit.h"

#include "platform/thread_slot.h"

namespace {

struct Release {
    void (*release)(void*);
    void* object;
    Release* next;
};

}  // namespace

void releaseThreadSlot(void* value) {
    for (auto* node = static_cast<Release*>(value); node != nullptr;) {
        Release* next = node->next;
        node->release(node->object);
        delete node;
        node = next;
    }
}

void callAtThreadExit(void (*release)(void*), void* object) {
    auto* node = new Release{release, object, static_cast<Release*>(threadSlot())};
    try {
        setThreadSlot(node);
    } catch (...) {
        // Only the new node is dropped. The object stays with the caller, as perThread's
        // unique_ptr relies on.
        delete node;
        throw;
    }
}
