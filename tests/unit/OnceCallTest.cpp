/*
 * Checks the call-once primitive in three situations: repeated calls, a body that throws, and
 * several threads arriving together. Each test uses its own flag, because a flag whose body has
 * finished stays set and would suppress later bodies.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <stdexcept>
#include <thread>
#include <vector>

#include "OnceCall.h"

TEST(OnceCall, BodyRunsOnceAndLaterCallsReturnAtOnce) {
    Platform::OnceFlag flag;
    int runs = 0;
    for (int i = 0; i < 3; ++i) Platform::CallOnce(flag, [&] { ++runs; });
    EXPECT_EQ(runs, 1);
}

TEST(OnceCall, ExceptionLeavesTheFlagUnsetAndPassesOn) {
    Platform::OnceFlag flag;
    int runs = 0;
    EXPECT_THROW(Platform::CallOnce(flag,
                                    [&] {
                                        ++runs;
                                        throw std::bad_alloc();
                                    }),
                 std::bad_alloc);
    // The first of these calls runs because the throw left the flag unset, and the second is
    // skipped: 1 failed run + 1 good run = 2.
    Platform::CallOnce(flag, [&] { ++runs; });
    Platform::CallOnce(flag, [&] { ++runs; });
    EXPECT_EQ(runs, 2);
}

TEST(OnceCall, ConcurrentCallersWaitForTheBody) {
    Platform::OnceFlag flag;
    std::atomic<int> runs{0};
    std::atomic<bool> finished{false};
    std::atomic<int> sawUnfinished{0};
    std::vector<std::thread> threads;
    for (int i = 0; i < 8; ++i) {
        threads.emplace_back([&] {
            Platform::CallOnce(flag, [&] {
                ++runs;
                // The pause keeps the body busy while the other threads arrive. Since finished is
                // set last, a caller let through early would find it still false and be counted.
                std::this_thread::sleep_for(std::chrono::milliseconds(50));
                finished = true;
            });
            if (!finished) ++sawUnfinished;
        });
    }
    for (auto& t : threads) t.join();
    EXPECT_EQ(runs, 1);
    EXPECT_EQ(sawUnfinished, 0);
}
