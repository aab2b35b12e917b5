// One pointer per thread that the system hands to releaseThreadSlot when the
// thread ends: a POSIX thread key, or a Windows fiber-local storage slot
// (whose callback runs apart from the C runtime's and winpthreads' clean-up).
// Only platform/thread_exit.cpp uses it.
#pragma once

// nullptr until set on this thread.
void* threadSlot();
// Throws std::bad_alloc when the system has no slot to give.
void setThreadSlot(void* value);
// Defined in platform/thread_exit.cpp.
void releaseThreadSlot(void* value);
