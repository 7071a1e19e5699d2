// A process-wide read/write lock known by name: every lock object set up with the same name
// shares one, so that they exclude each other.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <thread>

namespace HvBaseLib {

class NamedRWLock {
public:
    // The lock of name, made on first use and kept for the life of the process, whether or not
    // a lock object refers to it.
    static NamedRWLock& Get(const std::string& name);

    void LockRead();
    void LockWrite();
    // False when no read (write) lock was held.
    bool UnlockRead();
    bool UnlockWrite();

private:
    // Waits, with ticket in queue, until ready() holds.
    template <class Ready>
    void WaitFor(std::unique_lock<std::mutex>& state, std::set<uint64_t>& queue, uint64_t ticket, Ready ready);

    // Unlike std::shared_mutex, the state is plain counters under a mutex, so that an unlock
    // is well defined whichever thread calls it.
    //
    // Fair in the order of asking: every request draws a ticket. A reader goes in as soon as
    // no writer holds the lock and no writer with an earlier ticket still waits; a writer when
    // the lock is free and no request with an earlier ticket, reader or writer, still waits.
    // So a steady stream of writers cannot starve a reader, nor a stream of readers a writer:
    // each waits for those that asked before it, and for the holders.
    std::mutex m_state;
    std::condition_variable m_changed;
    bool m_writer = false;
    uint64_t m_nextTicket = 0;
    std::set<uint64_t> m_waitingWriters;
    std::set<uint64_t> m_waitingReaders;
    uint32_t m_readCount = 0;
    // Read locks held, per thread. A thread that already reads may read again at once, ahead
    // of any waiting writer: that writer waits for it, so queueing it would leave both waiting.
    std::map<std::thread::id, uint32_t> m_readers;
};

}  // namespace HvBaseLib
