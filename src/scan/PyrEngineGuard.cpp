/*
 * Takes the base lock first, as a member initialiser, and one process-wide bindings lock second,
 * both in the same mode. The destructor body gives the inner lock back before the member lets the
 * base lock go.
 */
#include "PyrEngineGuard.h"

namespace {

std::shared_mutex& BindingsLock() {
    static std::shared_mutex lock;
    return lock;
}

}  // namespace

PyrEngineGuard::PyrEngineGuard(CBaseApiContext* context, bool shared)
    : m_baseLock(context->GetLock(), shared), m_bShared(shared) {
    if (m_bShared) {
        BindingsLock().lock_shared();
    } else {
        BindingsLock().lock();
    }
}

PyrEngineGuard::~PyrEngineGuard() {
    // A shared_mutex must be unlocked in the mode it was locked in, so the mode is kept for the
    // guard's whole life.
    if (m_bShared) {
        BindingsLock().unlock_shared();
    } else {
        BindingsLock().unlock();
    }
}
