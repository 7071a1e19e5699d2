// Holds "VorBaseLock" around a use or a change of the local engine registry, and inside it a
// lock of the module's own over the bindings. The second one matters only when the base library
// gave no lock object: "VorBaseLock" then does nothing, and a release must still never delete a
// binding while a scan or an option call runs on it.
#pragma once

#include <shared_mutex>

#include "CBaseApiContext.h"

class PyrEngineGuard {
public:
    PyrEngineGuard(CBaseApiContext* context, HvBase::LockMode mode);
    ~PyrEngineGuard();
    PyrEngineGuard(const PyrEngineGuard&) = delete;
    PyrEngineGuard& operator=(const PyrEngineGuard&) = delete;

private:
    HvBase::HvRWLockGuard m_baseLock;
    bool m_bShared;
};
