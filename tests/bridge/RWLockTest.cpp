#include <stdexcept>

#include "BridgeFixture.h"
#include "HvRWLock.h"

namespace {
const std::string kLock = "id.rw.lock.0001#";
}

class RWLockTest : public BridgeTest {};

TEST_F(RWLockTest, CreateHandsTheObjectTheNameAndSwappedNumbers) {
    HvBase::HvRWLock lock;
    EXPECT_TRUE(lock.Create("VorBaseLock", 1000, 30000000));
    EXPECT_TRUE(lock.Create("Other", 1, 2));  // already held: nothing more
    EXPECT_EQ(m_fake.Calls(), (Calls{"CreateObject id.rw.lock.0001 null", kLock + "0 VorBaseLock 30000000 1000"}));
}

TEST_F(RWLockTest, GuardsUnlockInTheirOwnModeAlsoOnException) {
    HvBase::HvRWLock lock;
    ASSERT_TRUE(lock.Create("L", 1000, 30000000));
    m_fake.Reset();
    { HvBase::HvRWLockGuard guard(&lock, HvBase::LockMode::Shared); }
    try {
        HvBase::HvRWLockGuard guard(&lock, HvBase::LockMode::Exclusive);
        throw std::runtime_error("scope left by an exception");
    } catch (const std::runtime_error&) {
    }
    EXPECT_EQ(m_fake.Calls(kLock), (Calls{kLock + "1 L", kLock + "3 L", kLock + "2 L", kLock + "4 L"}));
}

TEST_F(RWLockTest, LockWithoutObjectAndNullLockDoNothing) {
    m_fake.Fail("create:id.rw.lock.0001");
    HvBase::HvRWLock lock;
    EXPECT_FALSE(lock.Create("VorBaseLock", 1000, 30000000));
    { HvBase::HvRWLockGuard guard(&lock, HvBase::LockMode::Exclusive); }
    { HvBase::HvRWLockGuard guard(&lock, HvBase::LockMode::Shared); }
    { HvBase::HvRWLockGuard guard(nullptr, HvBase::LockMode::Exclusive); }
    EXPECT_EQ(m_fake.Calls(kLock), Calls{});
}

TEST_F(RWLockTest, ObjectIsGivenBackAtDestruction) {
    { HvBase::HvRWLock lock; }
    {
        HvBase::HvRWLock lock;
        lock.Create("L", 1, 2);
    }
    Calls released = m_fake.Calls("ReleaseObject");
    ASSERT_EQ(released.size(), 1u);
    EXPECT_EQ(released[0].rfind("ReleaseObject id.rw.lock.0001 #", 0), 0u) << released[0];
}
