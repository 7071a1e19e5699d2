// A process-wide read/write lock known by name: every lock object set up with the same name
// shares one, so that they exclude each other.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <map>
#include <mutex>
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
    // Unlike std::shared_mutex, the state is plain counters under a mutex, so that an unlock
    // is well defined whichever thread calls it.
    std::mutex m_state;
    std::condition_variable m_changed;
    bool m_writer = false;
    uint32_t m_waitingWriters = 0;
    uint32_t m_readCount = 0;
    // Read locks held, per thread. A waiting writer holds back new readers (so that writers are
    // not starved), but not a thread that already reads: it must be able to read again, or it
    // would wait for the writer that waits for it.
    std::map<std::thread::id, uint32_t> m_readers;
};

}  // namespace HvBaseLib
