// Work to do when the calling thread ends, and the per-thread objects built
// on it. A block-scope thread_local with a destructor is not used instead:
// under mingw-w64's emulated TLS a thread's storage can be freed (and reused)
// before such a destructor runs, which then reads recycled heap memory.
// scripts/check-thread-locals keeps such objects out of the libraries.
#pragma once

#include <memory>

// Calls release(object) once when the calling thread ends, without reading
// any thread_local storage. The last registered is released first. Threads
// that end with the process (the main thread) are not released.
void callAtThreadExit(void (*release)(void*), void* object);

// One T per thread, built on first use and deleted when its thread ends.
// Only a plain pointer is thread_local. Each T names one object: wrap shared
// types (two buffers of one type are two members of one struct).
template <typename T>
T& perThread() {
    thread_local T* object = nullptr;
    if (object == nullptr) [[unlikely]] {
        auto made = std::make_unique<T>();
        callAtThreadExit([](void* owned) { delete static_cast<T*>(owned); }, made.get());
        object = made.release();
    }
    return *object;
}
