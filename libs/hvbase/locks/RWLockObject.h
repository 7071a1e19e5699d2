// "id.rw.lock.0001": the module's read/write lock. Setup binds the object to the process-wide
// lock of a name; objects bound to the same name exclude each other.
#pragma once

#include <string>

#include "HvBaseObjects.h"
#include "NamedRWLock.h"

namespace HvBaseLib {

class RWLockObject final : public HvBase::ILockObject {
public:
    // Binds the object to the lock of name; a later Setup binds it anew (the module sets up
    // each object once, and a lock still held stays held under the old name).
    bool Setup(const char* name, int32_t first, int32_t second) override;
    // Before Setup there is no lock: these do nothing and answer false.
    bool LockRead() override;
    bool LockWrite() override;
    bool UnlockRead() override;
    bool UnlockWrite() override;

private:
    NamedRWLock* m_lock = nullptr;
    std::string m_name;  // for the log
};

}  // namespace HvBaseLib
