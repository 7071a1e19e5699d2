// The workers of one scan call: how many a scan may use (VORSCAN_THREADS), and a runner that
// spreads the files of one call over them while the calling thread hands the results on in
// list order.
#pragma once

#include <cstddef>
#include <functional>

namespace ScanWorkers {

// The most workers an explicit VORSCAN_THREADS may ask for.
constexpr unsigned kMaxWorkers = 64;
// The most the default takes, so that one scan never occupies a whole large host.
constexpr unsigned kMaxDefaultWorkers = 8;

// Whether the engine library is known to scan with one engine in several threads at once. Ours,
// over libclamav, is made for it; the closed engine library of the Windows build says nothing
// of it, so there a scan uses one worker unless the user asks for more.
#ifdef _WIN32
constexpr bool kEngineScansInParallel = false;
#else
constexpr bool kEngineScansInParallel = true;
#endif

// VORSCAN_THREADS when it holds a whole number from 1 to kMaxWorkers, else the number of cores
// capped at kMaxDefaultWorkers, or 1 where the engine is not known to scan in parallel. Read at
// every call, so a change applies to the next scan.
unsigned Count();

// Runs work(i) for every i below count on up to workers threads of its own, and calls
// emit(i) on the calling thread in index order, each as soon as work(i) has ended. work must
// not throw. When no thread can be started the calling thread does the work itself. Every
// thread has ended when this returns, also when emit throws.
void RunInOrder(size_t count, unsigned workers, const std::function<void(size_t)>& work,
                const std::function<void(size_t)>& emit);

}  // namespace ScanWorkers
