// The read/write lock object of the real base library, across real threads.
#include <atomic>
#include <chrono>
#include <future>
#include <thread>
#include <vector>

#include "HvBaseLibrary.h"

using HvBase::ILockObject;
using HvBaseTest::Object;
using namespace std::chrono_literals;

namespace {

// The numbers the module passes to Setup.
constexpr int32_t kFirst = 30000000;
constexpr int32_t kSecond = 1000;

// How long a blocked call is given to show that it stays blocked, and how long a call that
// must go through may take at most.
constexpr auto kStaysBlocked = 200ms;
constexpr auto kGoesThrough = 10s;

// A lock object set up under name, as the module sets up its own.
class NamedLock {
public:
    explicit NamedLock(const char* name) {
        if (m_object) m_ready = m_object->Setup(name, kFirst, kSecond);
    }
    ILockObject* operator->() const { return m_object.get(); }
    bool ready() const { return m_ready; }

private:
    Object<ILockObject> m_object{HvBase::ComponentId::kRWLock};
    bool m_ready = false;
};

// A name no other test uses, so that each test starts from free locks.
std::string UniqueName(const char* what) {
    return std::string("VorBaseLock.") + ::testing::UnitTest::GetInstance()->current_test_info()->name() + "." + what;
}

TEST(RWLockObject, BeforeSetupNothingIsLocked) {
    Object<ILockObject> lock(HvBase::ComponentId::kRWLock);
    ASSERT_TRUE(lock);
    EXPECT_FALSE(lock->LockRead());
    EXPECT_FALSE(lock->LockWrite());
    EXPECT_FALSE(lock->UnlockRead());
    EXPECT_FALSE(lock->UnlockWrite());
    EXPECT_FALSE(lock->Setup(nullptr, kFirst, kSecond));
    EXPECT_FALSE(lock->LockWrite()) << "a refused Setup binds nothing";
}

TEST(RWLockObject, UnlockWithoutLockAnswersFalse) {
    NamedLock lock(UniqueName("a").c_str());
    ASSERT_TRUE(lock.ready());
    EXPECT_FALSE(lock->UnlockRead());
    EXPECT_FALSE(lock->UnlockWrite());
    ASSERT_TRUE(lock->LockRead());
    EXPECT_FALSE(lock->UnlockWrite()) << "a read lock is not a write lock";
    EXPECT_TRUE(lock->UnlockRead());
}

// What a second object under some name may do while the first holds a lock.
struct ExclusionCase {
    const char* what;
    bool holderWrites;
    bool sameName;
    bool otherWrites;
    bool otherBlocks;
};

const ExclusionCase kExclusionCases[] = {
    {"write excludes read", true, true, false, true},
    {"write excludes write", true, true, true, true},
    {"read excludes write", false, true, true, true},
    {"reads share", false, true, false, false},
    {"other name, write beside write", true, false, true, false},
    {"other name, write beside read", false, false, true, false},
};

TEST(RWLockObject, ObjectsUnderOneNameExcludeEachOther) {
    for (const ExclusionCase& c : kExclusionCases) {
        const std::string name = UniqueName(c.what);
        NamedLock holder(name.c_str());
        NamedLock other(c.sameName ? name.c_str() : (name + ".other").c_str());
        ASSERT_TRUE(holder.ready() && other.ready()) << c.what;

        ASSERT_TRUE(c.holderWrites ? holder->LockWrite() : holder->LockRead()) << c.what;
        std::promise<void> entered;
        std::future<void> done = entered.get_future();
        std::thread thread([&] {
            bool locked = c.otherWrites ? other->LockWrite() : other->LockRead();
            entered.set_value();
            if (locked) c.otherWrites ? other->UnlockWrite() : other->UnlockRead();
        });
        bool blocked = done.wait_for(c.otherBlocks ? kStaysBlocked : kGoesThrough) == std::future_status::timeout;
        EXPECT_EQ(blocked, c.otherBlocks) << c.what;
        // Once the holder lets go, the other gets its turn in any case.
        ASSERT_TRUE(c.holderWrites ? holder->UnlockWrite() : holder->UnlockRead()) << c.what;
        EXPECT_EQ(done.wait_for(kGoesThrough), std::future_status::ready) << c.what;
        thread.join();
    }
}

// Readers and writers on objects of their own, all under one name, hammering away: no reader
// ever sees a writer at work, no two writers overlap, and nothing hangs.
TEST(RWLockObject, ReadersAndWritersInterleaveSafely) {
    const std::string name = UniqueName("stress");
    constexpr int kReaders = 4;
    constexpr int kWriters = 2;
    constexpr int kRounds = 2000;
    std::atomic<int> reading{0}, writing{0}, faults{0}, maxReading{0};
    long long first = 0, second = 0;  // kept equal by every writer, under the lock only

    std::vector<std::thread> threads;
    for (int w = 0; w < kWriters; ++w) {
        threads.emplace_back([&] {
            NamedLock lock(name.c_str());
            if (!lock.ready()) return faults.fetch_add(1), void();
            for (int i = 0; i < kRounds; ++i) {
                lock->LockWrite();
                if (writing.fetch_add(1) != 0 || reading.load() != 0) faults.fetch_add(1);
                ++first;
                std::this_thread::yield();
                ++second;
                writing.fetch_sub(1);
                lock->UnlockWrite();
            }
        });
    }
    for (int r = 0; r < kReaders; ++r) {
        threads.emplace_back([&] {
            NamedLock lock(name.c_str());
            if (!lock.ready()) return faults.fetch_add(1), void();
            for (int i = 0; i < kRounds; ++i) {
                lock->LockRead();
                int now = reading.fetch_add(1) + 1;
                int seen = maxReading.load();
                while (now > seen && !maxReading.compare_exchange_weak(seen, now)) {
                }
                if (writing.load() != 0 || first != second) faults.fetch_add(1);
                std::this_thread::yield();
                reading.fetch_sub(1);
                lock->UnlockRead();
            }
        });
    }
    for (std::thread& thread : threads) thread.join();
    EXPECT_EQ(faults.load(), 0);
    EXPECT_EQ(first, static_cast<long long>(kWriters) * kRounds);
    EXPECT_EQ(second, first);
    EXPECT_GE(maxReading.load(), 1);
}

// A thread that already reads may read again although a writer waits: the writer waits for
// that very thread, so holding it back would leave both waiting for good.
TEST(RWLockObject, ReaderReadsAgainWhileAWriterWaits) {
    const std::string name = UniqueName("again");
    NamedLock reader(name.c_str());
    NamedLock writer(name.c_str());
    ASSERT_TRUE(reader.ready() && writer.ready());

    std::promise<void> readOnce, goAgain, readTwice, wrote;
    std::future<void> readOnceDone = readOnce.get_future(), readTwiceDone = readTwice.get_future(),
                      writerDone = wrote.get_future();
    std::shared_future<void> go = goAgain.get_future().share();
    std::thread reading([&] {
        reader->LockRead();
        readOnce.set_value();
        go.wait();
        reader->LockRead();
        readTwice.set_value();
        reader->UnlockRead();
        reader->UnlockRead();
    });
    ASSERT_EQ(readOnceDone.wait_for(kGoesThrough), std::future_status::ready);
    std::thread writing([&] {
        writer->LockWrite();
        writer->UnlockWrite();
        wrote.set_value();
    });
    // The writer is queued behind the first read lock before the reader reads again.
    EXPECT_EQ(writerDone.wait_for(kStaysBlocked), std::future_status::timeout);
    goAgain.set_value();

    bool again = readTwiceDone.wait_for(kGoesThrough) == std::future_status::ready;
    EXPECT_TRUE(again) << "the reader waits for the writer that waits for it";
    // Should they be stuck, giving the first read lock back from here lets both finish.
    if (!again) reader->UnlockRead();
    EXPECT_EQ(writerDone.wait_for(kGoesThrough), std::future_status::ready);
    reading.join();
    writing.join();
}

// Writers that take turns without a pause (results saved from several threads) and readers
// that do the same (file queries): over a bounded window every thread of either side gets the
// lock again and again, because each waits only for those that asked before it.
TEST(RWLockObject, NeitherReadersNorWritersStarve) {
    const std::string name = UniqueName("fair");
    constexpr int kReaders = 4;
    constexpr int kWriters = 4;
    constexpr auto kWindow = 1s;
    constexpr auto kHold = 200us;
    // Far below what a fair lock gives (a request waits for at most the eight holds that
    // asked before it) and far above what a starved side manages.
    constexpr int kFloor = 20;
    std::atomic<bool> stop{false};
    std::atomic<int> faults{0}, writing{0}, reading{0};
    std::vector<int> got(kReaders + kWriters, 0);

    std::vector<std::thread> threads;
    for (int t = 0; t < kReaders + kWriters; ++t) {
        const bool writer = t >= kReaders;
        threads.emplace_back([&, t, writer] {
            NamedLock lock(name.c_str());
            if (!lock.ready()) return faults.fetch_add(1), void();
            while (!stop.load()) {
                if (writer) {
                    lock->LockWrite();
                    if (writing.fetch_add(1) != 0 || reading.load() != 0) faults.fetch_add(1);
                    std::this_thread::sleep_for(kHold);
                    writing.fetch_sub(1);
                    lock->UnlockWrite();
                } else {
                    lock->LockRead();
                    reading.fetch_add(1);
                    if (writing.load() != 0) faults.fetch_add(1);
                    std::this_thread::sleep_for(kHold);
                    reading.fetch_sub(1);
                    lock->UnlockRead();
                }
                ++got[t];
            }
        });
    }
    std::this_thread::sleep_for(kWindow);
    stop.store(true);
    for (std::thread& thread : threads) thread.join();
    EXPECT_EQ(faults.load(), 0);
    for (int t = 0; t < kReaders + kWriters; ++t) {
        EXPECT_GE(got[t], kFloor) << (t < kReaders ? "reader " : "writer ") << t << " starved";
    }
}

}  // namespace
