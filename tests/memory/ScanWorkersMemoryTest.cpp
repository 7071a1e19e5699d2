// The workers of a call when memory runs out while they start: fewer workers, never a failed call.
#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <new>
#include <vector>

#include "AllocationLimit.h"
#include "ScanWorkers.h"
#include "WorkerRunner.h"

// Every allocation of the call fails in turn. Only the first, the table of the jobs, may fail
// the call (before any job runs); a refused thread, or room for it in the list of threads,
// leaves the jobs to the workers that did start, or to the calling thread.
TEST(ScanWorkersMemory, ThreadThatCannotStartMeansFewerWorkers) {
    const size_t count = 6;
    std::vector<int> results(count);
    std::vector<size_t> emitted;
    emitted.reserve(count);
    const std::function<void(size_t)> work = [&](size_t i) { results[i] = static_cast<int>(i) + 1; };
    const std::function<void(size_t)> emit = [&](size_t i) { emitted.push_back(i); };
    size_t n = 1;
    for (bool hit = true; hit && n < 40; ++n) {
        results.assign(count, 0);
        emitted.clear();
        bool threw = false;
        {
            AllocationTest::FailingAllocation failing(n);
            try {
                ScanWorkers::RunInOrder(count, 4, work, emit);
            } catch (const std::bad_alloc&) {
                threw = true;
            }
            // Not reached: every allocation of the call succeeded.
            hit = !AllocationTest::FailNthPending();
        }
        if (threw) {
            EXPECT_EQ(n, 1u) << "a thread that could not start failed the call";
            EXPECT_TRUE(emitted.empty());
            continue;
        }
        EXPECT_EQ(emitted, (std::vector<size_t>{0, 1, 2, 3, 4, 5})) << n;
        EXPECT_EQ(results, (std::vector<int>{1, 2, 3, 4, 5, 6})) << n;
    }
    // The run went past the starts of all four workers before it found no allocation to fail.
    EXPECT_GT(n, 5u);
}

// The runner whose calling thread works too, with every allocation of the call failing in
// turn: the call has none but the starts of its threads, so it never fails; the jobs all run,
// once each, on the workers that started; when not even the first thread starts, the calling
// thread alone takes them all.
TEST(WorkerRunnerMemory, ThreadThatCannotStartMeansFewerWorkers) {
    const size_t count = 6;
    std::atomic<int> taken[count];
    std::atomic<unsigned> calls{0};
    const std::function<void(VorWorkers::Jobs&)> worker = [&](VorWorkers::Jobs& jobs) {
        ++calls;
        size_t i = 0;
        while (jobs.Take(&i)) ++taken[i];
    };
    size_t n = 1;
    for (bool hit = true; hit && n < 40; ++n) {
        for (std::atomic<int>& t : taken) t = 0;
        calls = 0;
        bool threw = false;
        {
            AllocationTest::FailingAllocation failing(n);
            try {
                VorWorkers::Run(count, 4, worker);
            } catch (...) {
                threw = true;
            }
            hit = !AllocationTest::FailNthPending();
        }
        EXPECT_FALSE(threw) << n;
        for (size_t i = 0; i < count; ++i) EXPECT_EQ(taken[i].load(), 1) << n << ", job " << i;
        EXPECT_GE(calls.load(), 1u) << n;
        // The refused allocation was that of the first thread: the calling thread alone.
        if (n == 1) {
            EXPECT_EQ(calls.load(), 1u);
        }
        // A refused allocation is a thread that did not start; with none refused, all four.
        EXPECT_EQ(calls.load() == 4u, !hit) << n << ": " << calls.load() << " workers";
    }
    // The run went past the starts of all three threads before it found no allocation to fail.
    EXPECT_GT(n, 4u);
}
