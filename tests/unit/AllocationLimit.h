// A program that links AllocationLimit.cpp has its global allocation functions replaced, so
// that a test can make any allocation above a limit fail, as a huge request does for real in
// a 32-bit process, or as any request does once memory is exhausted.
#pragma once

#include <cstddef>
#include <cstdint>

namespace AllocationTest {

// Allocations above this many bytes fail; SIZE_MAX when none do.
void SetLimit(size_t bytes);

// Allocations above bytes fail while it lives.
class AllocationLimit {
public:
    explicit AllocationLimit(size_t bytes) { SetLimit(bytes); }
    ~AllocationLimit() { SetLimit(SIZE_MAX); }
    AllocationLimit(const AllocationLimit&) = delete;
    AllocationLimit& operator=(const AllocationLimit&) = delete;
};

}  // namespace AllocationTest
