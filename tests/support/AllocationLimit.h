// A program that links AllocationLimit.cpp has its global allocation functions replaced, so
// that a test can make any allocation above a limit fail, as a huge request does for real in
// a 32-bit process, or as any request does once memory is exhausted.
#pragma once

#include <cstddef>
#include <cstdint>

namespace AllocationTest {

// Allocations above this many bytes fail; SIZE_MAX when none do.
void SetLimit(size_t bytes);
// The n-th allocation from now on the calling thread fails, once; 0 disarms.
void FailNth(size_t n);
// True while the allocation set by FailNth has not come yet.
bool FailNthPending();

// Allocations above bytes fail while it lives.
class AllocationLimit {
public:
    explicit AllocationLimit(size_t bytes) { SetLimit(bytes); }
    ~AllocationLimit() { SetLimit(SIZE_MAX); }
    AllocationLimit(const AllocationLimit&) = delete;
    AllocationLimit& operator=(const AllocationLimit&) = delete;
};

// The n-th allocation on this thread while it lives fails, once.
class FailingAllocation {
public:
    explicit FailingAllocation(size_t n) { FailNth(n); }
    ~FailingAllocation() { FailNth(0); }
    FailingAllocation(const FailingAllocation&) = delete;
    FailingAllocation& operator=(const FailingAllocation&) = delete;
};

}  // namespace AllocationTest
