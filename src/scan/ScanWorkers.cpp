#include "ScanWorkers.h"

#include <atomic>
#include <condition_variable>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <new>
#include <system_error>
#include <thread>
#include <vector>

namespace ScanWorkers {

unsigned Count() {
    if (const char* text = std::getenv("VORSCAN_THREADS")) {
        unsigned value = 0;
        const char* p = text;
        while (*p >= '0' && *p <= '9' && value <= kMaxWorkers) value = value * 10 + static_cast<unsigned>(*p++ - '0');
        if (p != text && *p == '\0' && value >= 1 && value <= kMaxWorkers) return value;
    }
    if (!kEngineScansInParallel) return 1;
    unsigned cores = std::thread::hardware_concurrency();
    if (cores == 0) cores = 1;
    return cores < kMaxDefaultWorkers ? cores : kMaxDefaultWorkers;
}

namespace {

// What the workers and the calling thread share: the next job to take, which jobs have ended,
// and a stop flag that lets no worker start another job once the caller gives up.
struct Jobs {
    explicit Jobs(size_t count) : done(count, 0) {}

    std::atomic<size_t> next{0};
    std::atomic<bool> stop{false};
    std::mutex lock;
    std::condition_variable ended;
    std::vector<char> done;  // under lock
};

void Work(Jobs& jobs, const std::function<void(size_t)>& work) {
    const size_t count = jobs.done.size();
    for (;;) {
        if (jobs.stop.load()) return;
        size_t i = jobs.next.fetch_add(1);
        if (i >= count) return;
        work(i);
        {
            std::lock_guard<std::mutex> guard(jobs.lock);
            jobs.done[i] = 1;
        }
        jobs.ended.notify_all();
    }
}

// Joins every worker on the way out, emit's exceptions included.
class Crew {
public:
    explicit Crew(Jobs& jobs) : m_jobs(jobs) {}
    ~Crew() {
        m_jobs.stop = true;
        for (std::thread& thread : m_threads) thread.join();
    }
    Crew(const Crew&) = delete;
    Crew& operator=(const Crew&) = delete;

    // As many as the system lets us start, up to count: a thread refused by the system or for
    // want of memory (its state, or room in the list) means one worker less.
    void Start(unsigned count, const std::function<void(size_t)>& work) {
        for (unsigned i = 0; i < count; ++i) {
            try {
                m_threads.emplace_back([this, &work] { Work(m_jobs, work); });
            } catch (const std::system_error&) {
                break;
            } catch (const std::bad_alloc&) {
                break;
            }
        }
    }
    bool Empty() const { return m_threads.empty(); }

private:
    Jobs& m_jobs;
    std::vector<std::thread> m_threads;
};

}  // namespace

void RunInOrder(size_t count, unsigned workers, const std::function<void(size_t)>& work,
                const std::function<void(size_t)>& emit) {
    Jobs jobs(count);
    Crew crew(jobs);
    if (workers > count) workers = static_cast<unsigned>(count);
    crew.Start(workers, work);
    if (crew.Empty()) Work(jobs, work);
    for (size_t i = 0; i < count; ++i) {
        {
            std::unique_lock<std::mutex> guard(jobs.lock);
            jobs.ended.wait(guard, [&] { return jobs.done[i] != 0; });
        }
        emit(i);
    }
}

}  // namespace ScanWorkers
