#include "RWLockObject.h"

#include <cerrno>

#include "FailureLog.h"

namespace HvBaseLib {

namespace {

// A lock call on an object that was never set up is the caller's mistake: EINVAL.
bool NotSetUp(const char* operation) { return RefuseWith(EINVAL, operation, std::string()); }

}  // namespace

// The two numbers (the module passes 30000000 and 1000) read as a wait limit and a spin or
// poll interval. Both are ignored: the locks wait as long as it takes, because the module does
// not look at the answer of a lock call, so a wait that gave up would let it run on
// unprotected, believing it held the lock.
bool RWLockObject::Setup(const char* name, int32_t /*first*/, int32_t /*second*/) {
    if (name == nullptr) return RefuseWith(EINVAL, "LockSetup (no name)", std::string());
    try {
        m_name = name;
        m_lock = &NamedRWLock::Get(name);
    } catch (...) {
        return RefuseWith(CaughtError(), "LockSetup", name);
    }
    return true;
}

// Only bad_alloc or a system error can come out of a wait; it answers false, lock not taken.
bool RWLockObject::LockRead() {
    if (m_lock == nullptr) return NotSetUp("LockRead (no lock set up)");
    try {
        m_lock->LockRead();
    } catch (...) {
        return RefuseWith(CaughtError(), "LockRead", m_name);
    }
    return true;
}

bool RWLockObject::LockWrite() {
    if (m_lock == nullptr) return NotSetUp("LockWrite (no lock set up)");
    try {
        m_lock->LockWrite();
    } catch (...) {
        return RefuseWith(CaughtError(), "LockWrite", m_name);
    }
    return true;
}

// A lock given back that nobody holds: EPERM, as for a mutex its caller does not own.
bool RWLockObject::UnlockRead() {
    if (m_lock == nullptr) return NotSetUp("UnlockRead (no lock set up)");
    return m_lock->UnlockRead() || RefuseWith(EPERM, "UnlockRead (not held)", m_name);
}

bool RWLockObject::UnlockWrite() {
    if (m_lock == nullptr) return NotSetUp("UnlockWrite (no lock set up)");
    return m_lock->UnlockWrite() || RefuseWith(EPERM, "UnlockWrite (not held)", m_name);
}

}  // namespace HvBaseLib
