// Process-wide objects of the module that are never destroyed: made on first use, kept until
// the process ends, with no destructor registered (so nothing of theirs runs at unload).
#pragma once

#include <new>

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/lsan_interface.h>
#endif

// Marks a heap object that is kept on purpose for the life of the process: once the module is
// unloaded, nothing of ours points to it any more, and the leak checker must not count it.
template <class T>
T* KeepForProcess(T* object) {
#if defined(__SANITIZE_ADDRESS__)
    __lsan_ignore_object(object);
#endif
    return object;
}
