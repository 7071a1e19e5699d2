#include "WorkerRunner.h"

#include <condition_variable>
#include <mutex>
#include <new>
#include <system_error>
#include <thread>
#include <vector>

namespace VorWorkers {

bool Jobs::Take(size_t* index) {
    if (m_stop.load()) return false;
    const size_t i = m_next.fetch_add(1);
    if (i >= m_count) return false;
    *index = i;
    return true;
}

namespace {

unsigned AtMost(unsigned workers, size_t count) {
    return workers > count ? static_cast<unsigned>(count) : workers;
}

// The threads of one run. Leaving by an exception stops the jobs before it joins, so that
// the threads end soon; Join waits for them to run out of jobs.
class Crew {
public:
    explicit Crew(Jobs& jobs) : m_jobs(jobs) {}
    ~Crew() {
        m_jobs.Stop();
        Join();
    }
    Crew(const Crew&) = delete;
    Crew& operator=(const Crew&) = delete;

    // As many as the system lets us start, up to count: a thread refused by the system or for
    // want of memory (its state, or room in the list) means one worker less. Answers how many
    // started.
    size_t Start(unsigned count, const std::function<void(Jobs&)>& worker) {
        for (unsigned i = 0; i < count; ++i) {
            try {
                m_threads.emplace_back([this, &worker] { worker(m_jobs); });
            } catch (const std::system_error&) {
                break;
            } catch (const std::bad_alloc&) {
                break;
            }
        }
        return m_threads.size();
    }
    void Join() {
        for (std::thread& thread : m_threads) {
            if (thread.joinable()) thread.join();
        }
    }

private:
    Jobs& m_jobs;
    std::vector<std::thread> m_threads;
};

}  // namespace

void Run(size_t count, unsigned workers, const std::function<void(Jobs&)>& worker) {
    Jobs jobs(count);
    Crew crew(jobs);
    const unsigned total = AtMost(workers, count);
    if (total > 1) crew.Start(total - 1, worker);
    worker(jobs);
    crew.Join();
}

void RunInOrder(size_t count, unsigned workers, const std::function<void(size_t)>& work,
                const std::function<void(size_t)>& emit) {
    // Which jobs have ended, which the calling thread waits on in index order.
    std::vector<char> done(count, 0);  // under lock
    std::mutex lock;
    std::condition_variable ended;
    auto loop = [&](Jobs& jobs) {
        size_t i = 0;
        while (jobs.Take(&i)) {
            work(i);
            {
                std::lock_guard<std::mutex> guard(lock);
                done[i] = 1;
            }
            ended.notify_all();
        }
    };
    // Holds the loop by reference: made without an allocation, which could fail the call.
    const std::function<void(Jobs&)> worker = std::ref(loop);

    Jobs jobs(count);
    Crew crew(jobs);
    if (crew.Start(AtMost(workers, count), worker) == 0) loop(jobs);
    for (size_t i = 0; i < count; ++i) {
        {
            std::unique_lock<std::mutex> guard(lock);
            ended.wait(guard, [&] { return done[i] != 0; });
        }
        emit(i);
    }
}

}  // namespace VorWorkers
