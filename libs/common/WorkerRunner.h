// The worker threads of one call: a number of jobs, told apart by their index, spread over a
// few threads that each take the next job not yet taken. Shared by the local engine's scan of
// a list and the cloud library's look-ups of a list.
//
// A thread that cannot be started (refused by the system, or for want of memory) means one
// worker less, never a failed call: the workers that did start take the rest, and when none
// started the calling thread does all of it. Every thread has ended when a run returns, also
// when it returns by an exception.
#pragma once

#include <atomic>
#include <cstddef>
#include <functional>

namespace VorWorkers {

// The jobs of one run, each handed out once, in index order, to whichever worker asks first.
class Jobs {
public:
    explicit Jobs(size_t count) : m_count(count) {}
    Jobs(const Jobs&) = delete;
    Jobs& operator=(const Jobs&) = delete;

    // The next job into *index; false once every job has been handed out, or after Stop.
    bool Take(size_t* index);
    // No worker takes another job; those under way end as they would.
    void Stop() { m_stop = true; }

private:
    const size_t m_count;
    std::atomic<size_t> m_next{0};
    std::atomic<bool> m_stop{false};
};

// Runs worker(jobs) once on each of up to min(count, workers) workers, the calling thread one
// of them (so at most workers - 1 threads of its own), and returns when every worker has
// returned. A worker loops on jobs.Take and keeps whatever it needs across its jobs. worker
// must not throw on a thread of the run; should it throw on the calling thread, the other
// workers take no further job and the exception leaves the run once they have ended. With no
// jobs the calling thread still runs worker once, which finds none.
void Run(size_t count, unsigned workers, const std::function<void(Jobs&)>& worker);

// Runs work(i) for every i below count on up to min(count, workers) threads of its own, and
// calls emit(i) on the calling thread in index order, each as soon as work(i) has ended. work
// must not throw. When no thread can be started the calling thread does the work itself, then
// emits. When emit throws, no job not yet started is started, and the exception leaves the
// run once the threads have ended. Only the first allocation of the call (the table of ended
// jobs, before any job runs) can make it fail for want of memory.
void RunInOrder(size_t count, unsigned workers, const std::function<void(size_t)>& work,
                const std::function<void(size_t)>& emit);

}  // namespace VorWorkers
