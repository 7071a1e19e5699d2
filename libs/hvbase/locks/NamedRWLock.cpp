#include "NamedRWLock.h"

#include <memory>

#include "KeptForProcess.h"

namespace HvBaseLib {

namespace {

// Locks are never freed: a lock object may be given back while its lock is held, and the
// module may still lock at process exit. A process names only a handful of them.
struct Registry {
    std::mutex lock;
    std::map<std::string, std::unique_ptr<NamedRWLock>> locks;
};

}  // namespace

NamedRWLock& NamedRWLock::Get(const std::string& name) {
    Registry& registry = KeptForProcess<Registry>();
    std::lock_guard<std::mutex> guard(registry.lock);
    auto it = registry.locks.find(name);
    if (it == registry.locks.end()) {
        KeptAllocations kept;
        it = registry.locks.emplace(name, std::make_unique<NamedRWLock>()).first;
    }
    return *it->second;
}

template <class Ready>
void NamedRWLock::WaitFor(std::unique_lock<std::mutex>& state, std::set<uint64_t>& queue, uint64_t ticket,
                          Ready ready) {
    queue.insert(ticket);
    try {
        m_changed.wait(state, ready);
    } catch (...) {
        // A ticket left behind would hold back everyone who asked later, for good.
        queue.erase(ticket);
        m_changed.notify_all();
        throw;
    }
    queue.erase(ticket);
}

void NamedRWLock::LockRead() {
    std::unique_lock<std::mutex> state(m_state);
    const std::thread::id self = std::this_thread::get_id();
    if (m_readers.count(self) == 0) {
        const uint64_t ticket = m_nextTicket++;
        WaitFor(state, m_waitingReaders, ticket, [&] {
            return !m_writer && (m_waitingWriters.empty() || *m_waitingWriters.begin() > ticket);
        });
    }
    ++m_readers[self];
    ++m_readCount;
}

void NamedRWLock::LockWrite() {
    std::unique_lock<std::mutex> state(m_state);
    const uint64_t ticket = m_nextTicket++;
    WaitFor(state, m_waitingWriters, ticket, [&] {
        return !m_writer && m_readCount == 0 && *m_waitingWriters.begin() == ticket &&
               (m_waitingReaders.empty() || *m_waitingReaders.begin() > ticket);
    });
    m_writer = true;
}

bool NamedRWLock::UnlockRead() {
    std::lock_guard<std::mutex> state(m_state);
    if (m_readCount == 0) return false;
    // A read lock handed to another thread is given back for its owner.
    auto it = m_readers.find(std::this_thread::get_id());
    if (it == m_readers.end()) it = m_readers.begin();
    if (--it->second == 0) m_readers.erase(it);
    if (--m_readCount == 0) m_changed.notify_all();
    return true;
}

bool NamedRWLock::UnlockWrite() {
    std::lock_guard<std::mutex> state(m_state);
    if (!m_writer) return false;
    m_writer = false;
    m_changed.notify_all();
    return true;
}

}  // namespace HvBaseLib
