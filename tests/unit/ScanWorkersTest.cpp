// The workers of one scan call: the VORSCAN_THREADS setting and the in-order runner; and the
// runner's other form, whose calling thread is one of the workers (the cloud list's look-ups).
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <mutex>
#include <set>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "ScanSetting.h"
#include "ScanWorkers.h"
#include "WorkerRunner.h"

namespace {

// Where the engine library is not ours (the Windows build) a scan uses one worker by default.
unsigned DefaultCount() {
#ifdef _WIN32
    return 1;
#else
    unsigned cores = std::thread::hardware_concurrency();
    if (cores == 0) cores = 1;
    return cores < 8 ? cores : 8;
#endif
}

class ScanWorkersTest : public ::testing::Test {
protected:
    // The environment belongs to the whole process, so a value left behind would change the worker
    // count of later tests.
    void TearDown() override { ScanSetting::Set(nullptr); }
};

}  // namespace

TEST_F(ScanWorkersTest, SettingIsAWholeNumberUpToTheLimitElseTheCappedCoreCount) {
    const struct {
        const char* value;
        unsigned expected;  // 0: the default
    } cases[] = {
        {nullptr, 0}, {"1", 1}, {"3", 3}, {"64", 64}, {"0", 0}, {"65", 0}, {"-2", 0}, {"", 0},
        {"4x", 0},    {" 4", 0}, {"2.5", 0}, {"99999999999999999999", 0}, {"abc", 0},
    };
    for (const auto& c : cases) {
        ScanSetting::Set(c.value);
        EXPECT_EQ(ScanWorkers::Count(), c.expected == 0 ? DefaultCount() : c.expected)
            << (c.value == nullptr ? "(unset)" : c.value);
    }
    // The default for hosts of known sizes.
    const struct {
        unsigned cores;
        unsigned expected;
    } hosts[] = {{0, 1}, {1, 1}, {2, 2}, {7, 7}, {8, 8}, {9, 8}, {64, 8}, {4096, 8}};
    for (const auto& h : hosts) {
        EXPECT_EQ(ScanWorkers::DefaultCount(h.cores), ScanWorkers::kEngineScansInParallel ? h.expected : 1u)
            << h.cores << " cores";
    }
}

TEST_F(ScanWorkersTest, ResultsAreHandedOnInIndexOrderWhateverOrderTheJobsEnd) {
    const size_t count = 12;
    std::vector<int> results(count, 0);
    std::mutex lock;
    std::set<std::thread::id> threads;
    std::vector<size_t> emitted;
    const std::thread::id caller = std::this_thread::get_id();
    // Job 0 sleeps 5 * 12 = 60 ms and job 3 sleeps 5 * 9 = 45 ms, so with four workers job 3 ends
    // first and its result has to wait for its turn.
    ScanWorkers::RunInOrder(
        count, 4,
        [&](size_t i) {
            // The early jobs take longest, so later ones end first.
            std::this_thread::sleep_for(std::chrono::milliseconds(5 * static_cast<int>(count - i)));
            // Each job writes its own slot, so no lock is needed here; the set of thread ids below
            // is shared and does need one.
            results[i] = static_cast<int>(i) + 100;
            std::lock_guard<std::mutex> guard(lock);
            threads.insert(std::this_thread::get_id());
        },
        [&](size_t i) {
            EXPECT_EQ(std::this_thread::get_id(), caller);
            EXPECT_EQ(results[i], static_cast<int>(i) + 100) << "emitted before its job ended";
            // This list has no lock because the emit function runs on the calling thread alone, as
            // checked above.
            emitted.push_back(i);
        });
    std::vector<size_t> expected;
    for (size_t i = 0; i < count; ++i) expected.push_back(i);
    EXPECT_EQ(emitted, expected);
    EXPECT_GT(threads.size(), 1u) << "the jobs ran on one thread";
    EXPECT_LE(threads.size(), 4u);
    EXPECT_EQ(threads.count(caller), 0u) << "the caller only hands results on";
}

TEST_F(ScanWorkersTest, NeverMoreWorkersThanJobs) {
    std::mutex lock;
    std::set<std::thread::id> threads;
    std::atomic<int> ran{0};
    // Sixteen workers are asked for with two jobs, so at most two threads may show up.
    ScanWorkers::RunInOrder(
        2, 16,
        [&](size_t) {
            ++ran;
            std::lock_guard<std::mutex> guard(lock);
            threads.insert(std::this_thread::get_id());
        },
        [](size_t) {});
    EXPECT_EQ(ran.load(), 2);
    EXPECT_LE(threads.size(), 2u);
}

TEST_F(ScanWorkersTest, AnEmitThatThrowsStopsTheJobsNotYetStartedAndJoinsEveryWorker) {
    std::atomic<int> ran{0};
    std::atomic<int> running{0};
    // With 200 jobs of 2 ms on two workers, the throw at index 1 comes while most jobs are still
    // waiting. The exception must reach the caller after the workers are joined, since the jobs
    // use counters on this stack frame.
    EXPECT_THROW(ScanWorkers::RunInOrder(
                     200, 2,
                     [&](size_t) {
                         ++running;
                         std::this_thread::sleep_for(std::chrono::milliseconds(2));
                         ++ran;
                         --running;
                     },
                     [](size_t i) {
                         if (i == 1) throw std::runtime_error("emit failed");
                     }),
                 std::runtime_error);
    // The counter goes up at the start of a job and down at its end, so zero means no job was cut
    // off or is still going.
    EXPECT_EQ(running.load(), 0) << "a worker outlived the call";
    EXPECT_LT(ran.load(), 200) << "every job ran after the caller gave up";
}

// Every job is taken once; the workers, never more than the jobs, run at once, the calling
// thread among them, and each is one call that loops over the jobs it takes.
TEST(WorkerRunner, EveryJobOnceOnWorkersAtOnceTheCallerAmongThem) {
    const struct {
        size_t count;
        unsigned workers;
        unsigned expected;  // calls of the worker
    } cases[] = {{0, 4, 1}, {1, 4, 1}, {3, 16, 3}, {50, 1, 1}, {50, 0, 1}, {50, 4, 4}, {200, 8, 8}};
    const std::thread::id caller = std::this_thread::get_id();
    for (const auto& c : cases) {
        std::vector<std::atomic<int>> taken(c.count);
        std::atomic<unsigned> calls{0};
        std::atomic<unsigned> onCaller{0};
        std::atomic<unsigned> arrived{0};
        std::atomic<bool> allArrived{false};
        std::mutex lock;
        std::set<std::thread::id> threads;
        VorWorkers::Run(c.count, c.workers, [&](VorWorkers::Jobs& jobs) {
            ++calls;
            if (std::this_thread::get_id() == caller) ++onCaller;
            {
                std::lock_guard<std::mutex> guard(lock);
                threads.insert(std::this_thread::get_id());
            }
            // Every worker waits here for the others: workers run one after another would
            // never all arrive.
            ++arrived;
            const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
            while (arrived.load() < c.expected && std::chrono::steady_clock::now() < deadline) {
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            }
            if (arrived.load() >= c.expected) allArrived = true;
            size_t i = 0;
            while (jobs.Take(&i)) ++taken[i];
        });
        const std::string what = std::to_string(c.count) + " jobs, " + std::to_string(c.workers) + " workers";
        EXPECT_EQ(calls.load(), c.expected) << what;
        EXPECT_EQ(threads.size(), c.expected) << what;
        EXPECT_EQ(onCaller.load(), 1u) << what;
        EXPECT_TRUE(allArrived.load()) << what << ": the workers did not run at once";
        for (size_t i = 0; i < c.count; ++i) EXPECT_EQ(taken[i].load(), 1) << what << ", job " << i;
    }
}

// A worker that throws on the calling thread stops the others from taking another job; the
// exception leaves the run once they have all ended.
TEST(WorkerRunner, AWorkerThatThrowsOnTheCallerStopsTheOthersAndJoinsThem) {
    const std::thread::id caller = std::this_thread::get_id();
    std::atomic<int> ran{0};
    std::atomic<int> running{0};
    EXPECT_THROW(VorWorkers::Run(200, 3,
                                 [&](VorWorkers::Jobs& jobs) {
                                     size_t i = 0;
                                     if (std::this_thread::get_id() == caller) {
                                         if (jobs.Take(&i)) throw std::runtime_error("worker failed");
                                         return;
                                     }
                                     ++running;
                                     while (jobs.Take(&i)) {
                                         std::this_thread::sleep_for(std::chrono::milliseconds(2));
                                         ++ran;
                                     }
                                     --running;
                                 }),
                 std::runtime_error);
    EXPECT_EQ(running.load(), 0) << "a worker outlived the call";
    EXPECT_LT(ran.load(), 199) << "the other workers took every job after the caller's failed";
}
