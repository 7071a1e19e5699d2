// The workers of one scan call: the VORSCAN_THREADS setting and the in-order runner.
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
    EXPECT_LE(DefaultCount(), ScanWorkers::kMaxDefaultWorkers);
}

TEST_F(ScanWorkersTest, ResultsAreHandedOnInIndexOrderWhateverOrderTheJobsEnd) {
    const size_t count = 12;
    std::vector<int> results(count, 0);
    std::mutex lock;
    std::set<std::thread::id> threads;
    std::vector<size_t> emitted;
    const std::thread::id caller = std::this_thread::get_id();
    ScanWorkers::RunInOrder(
        count, 4,
        [&](size_t i) {
            // The early jobs take longest, so later ones end first.
            std::this_thread::sleep_for(std::chrono::milliseconds(5 * static_cast<int>(count - i)));
            results[i] = static_cast<int>(i) + 100;
            std::lock_guard<std::mutex> guard(lock);
            threads.insert(std::this_thread::get_id());
        },
        [&](size_t i) {
            EXPECT_EQ(std::this_thread::get_id(), caller);
            EXPECT_EQ(results[i], static_cast<int>(i) + 100) << "emitted before its job ended";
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
    EXPECT_EQ(running.load(), 0) << "a worker outlived the call";
    EXPECT_LT(ran.load(), 200) << "every job ran after the caller gave up";
}
