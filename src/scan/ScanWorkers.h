// The workers of one scan call: how many a scan may use (VORSCAN_THREADS), and the runner that
// spreads the files of one call over them while the calling thread hands the results on in
// list order.
#pragma once

#include "WorkerRunner.h"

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

// VORSCAN_THREADS when it holds a whole number from 1 to kMaxWorkers, else DefaultCount of the
// host's cores. Read at every call, so a change applies to the next scan.
unsigned Count();

// The workers of a scan on a host of that many cores (0: not known) when VORSCAN_THREADS does
// not say: the cores, at least 1 and capped at kMaxDefaultWorkers, or 1 where the engine is
// not known to scan in parallel.
unsigned DefaultCount(unsigned cores);

// The files of one call go to the workers, and their results come back in list order.
using VorWorkers::RunInOrder;

}  // namespace ScanWorkers
