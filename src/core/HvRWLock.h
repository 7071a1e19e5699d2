// Named read/write locks whose locking is done by a lock object of the base library.
#pragma once

#include "HvBaseObjects.h"

namespace HvBase {

class IHvRWLock {
public:
    virtual void LockRead() = 0;
    virtual void LockWrite() = 0;
    virtual void UnlockRead() = 0;
    virtual void UnlockWrite() = 0;
};

class HvRWLock : public IHvRWLock {
public:
    HvRWLock() = default;
    ~HvRWLock();
    HvRWLock(const HvRWLock&) = delete;
    HvRWLock& operator=(const HvRWLock&) = delete;

    // Makes the lock object and sets it up with the name; the object gets the two numbers in
    // swapped order (name, second, first).
    bool Create(const char* name, int32_t first, int32_t second);

    // Without a lock object these do nothing: callers then run without mutual exclusion.
    void LockRead() override;
    void LockWrite() override;
    void UnlockRead() override;
    void UnlockWrite() override;

private:
    ILockObject* m_pLock = nullptr;
};

// How a guard holds its lock: shared among readers, or exclusively for one writer.
enum class LockMode { Shared, Exclusive };

// Holds a lock in one mode for one scope; a null lock gives a guard that does nothing.
class HvRWLockGuard {
public:
    HvRWLockGuard(IHvRWLock* lock, LockMode mode);
    ~HvRWLockGuard();
    HvRWLockGuard(const HvRWLockGuard&) = delete;
    HvRWLockGuard& operator=(const HvRWLockGuard&) = delete;

private:
    IHvRWLock* m_pLock;
    bool m_bShared;
};

}  // namespace HvBase
