// Process-wide state of the library that is never destroyed. At process exit the module may
// still give objects back, take a lock or log ("release_all" from its own exit-time
// destructors) after this library's exit-time destructors have run; state without a
// destructor cannot be gone by then.
#pragma once

#include <new>

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/lsan_interface.h>
#endif

namespace HvBaseLib {

// The one T of the process, made on first use (thread-safe) in static storage, never destroyed.
template <class T>
T& KeptForProcess() {
    alignas(T) static unsigned char storage[sizeof(T)];
    static T* object = new (storage) T();
    return *object;
}

// While one of these lives, the heap blocks this thread allocates are kept for the life of the
// process on purpose: once the library is unloaded nothing points to them any more, and the
// leak checker must not count them.
class KeptAllocations {
public:
#if defined(__SANITIZE_ADDRESS__)
    KeptAllocations() { __lsan_disable(); }
    ~KeptAllocations() { __lsan_enable(); }
#else
    KeptAllocations() {}
    ~KeptAllocations() {}
#endif
    KeptAllocations(const KeptAllocations&) = delete;
    KeptAllocations& operator=(const KeptAllocations&) = delete;
};

}  // namespace HvBaseLib
