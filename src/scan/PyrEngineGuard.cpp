/*
 * Takes the base lock first, as a member, then the bindings lock in the same mode; the
 * destructor's body frees the bindings lock before the member gives back the base lock.
 */
#include "PyrEngineGuard.h"

namespace {

std::shared_mutex& BindingsLock() {
    static std::shared_mutex lock;
    return lock;
}

}  // namespace

PyrEngineGuard::PyrEngineGuard(CBaseApiContext* context, HvBase::LockMode mode)
    : m_baseLock(context->GetLock(), mode), m_bShared(mode == HvBase::LockMode::Shared) {
    if (m_bShared) {
        BindingsLock().lock_shared();
    } else {
        BindingsLock().lock();
    }
}

PyrEngineGuard::~PyrEngineGuard() {
    if (m_bShared) {
        BindingsLock().unlock_shared();
    } else {
        BindingsLock().unlock();
    }
}
