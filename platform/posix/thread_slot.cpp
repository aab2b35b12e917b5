/*
 * Keeps one pointer per thread under a single pthread key, created on first use, whose destructor
 * callback is releaseThreadSlot.
 */
#include "platform/thread_slot.h"

#include <pthread.h>

#include <new>

namespace {

pthread_key_t slotKey() {
    // A throw in here leaves the static uninitialised, so the next call tries to create the key
    // again.
    static const pthread_key_t key = [] {
        pthread_key_t made{};
        if (pthread_key_create(&made, releaseThreadSlot) != 0) throw std::bad_alloc();
        return made;
    }();
    return key;
}

}  // namespace

void* threadSlot() { return pthread_getspecific(slotKey()); }

void setThreadSlot(void* value) {
    if (pthread_setspecific(slotKey(), value) != 0) throw std::bad_alloc();
}
