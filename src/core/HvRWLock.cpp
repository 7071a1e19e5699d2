/*
 * Passes lock calls on to a base-library lock object and ties a lock's hold to a scope through the
 * guard. The guard works on the interface, so it pairs each lock call with the matching unlock
 * whatever the implementation.
 */
#include "HvRWLock.h"

#include "ComponentObject.h"

namespace HvBase {

HvRWLock::~HvRWLock() {
    ReleaseComponent(ComponentId::kRWLock, m_pLock);
}

bool HvRWLock::Create(const char* name, int32_t first, int32_t second) {
    // A second call keeps the first name and numbers.
    if (m_pLock != nullptr) return true;
    if (!CreateComponent(ComponentId::kRWLock, m_pLock, nullptr)) return false;
    // Create("VorBaseLock", 1000, 30000000) thus calls Setup("VorBaseLock", 30000000, 1000).
    m_pLock->Setup(name, second, first);
    return true;
}

void HvRWLock::LockRead() {
    if (m_pLock != nullptr) m_pLock->LockRead();
}

void HvRWLock::LockWrite() {
    if (m_pLock != nullptr) m_pLock->LockWrite();
}

void HvRWLock::UnlockRead() {
    if (m_pLock != nullptr) m_pLock->UnlockRead();
}

void HvRWLock::UnlockWrite() {
    if (m_pLock != nullptr) m_pLock->UnlockWrite();
}

HvRWLockGuard::HvRWLockGuard(IHvRWLock* lock, LockMode mode) : m_pLock(lock), m_bShared(false) {
    if (m_pLock == nullptr) return;
    if (mode == LockMode::Shared) {
        m_bShared = true;
        m_pLock->LockRead();
    } else {
        m_pLock->LockWrite();
        m_bShared = false;
    }
}

HvRWLockGuard::~HvRWLockGuard() {
    if (m_pLock == nullptr) return;
    // The mode remembered at construction picks the unlock that matches the lock taken.
    if (m_bShared) {
        m_pLock->UnlockRead();
    } else {
        m_pLock->UnlockWrite();
    }
}

}  // namespace HvBase
