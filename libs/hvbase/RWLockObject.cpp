#include "RWLockObject.h"

namespace HvBaseLib {

// The two numbers (the module passes 30000000 and 1000) read as a wait limit and a spin or
// poll interval. Both are ignored: the locks wait as long as it takes, because the module does
// not look at the answer of a lock call, so a wait that gave up would let it run on
// unprotected, believing it held the lock.
bool RWLockObject::Setup(const char* name, int32_t /*first*/, int32_t /*second*/) {
    if (name == nullptr) return false;
    try {
        m_lock = &NamedRWLock::Get(name);
    } catch (...) {
        return false;
    }
    return true;
}

// Only bad_alloc or a system error can come out of a wait; it answers false, lock not taken.
bool RWLockObject::LockRead() {
    if (m_lock == nullptr) return false;
    try {
        m_lock->LockRead();
    } catch (...) {
        return false;
    }
    return true;
}

bool RWLockObject::LockWrite() {
    if (m_lock == nullptr) return false;
    try {
        m_lock->LockWrite();
    } catch (...) {
        return false;
    }
    return true;
}

bool RWLockObject::UnlockRead() { return m_lock != nullptr && m_lock->UnlockRead(); }

bool RWLockObject::UnlockWrite() { return m_lock != nullptr && m_lock->UnlockWrite(); }

}  // namespace HvBaseLib
