/*
 * Takes the worker count from the environment if it is valid, else from the host's cores.
 */
#include "ScanWorkers.h"

#include <cstdlib>
#include <thread>

namespace ScanWorkers {

unsigned Count() {
    if (const char* text = std::getenv("VORSCAN_THREADS")) {
        unsigned value = 0;
        // Reading stops once the value passes kMaxWorkers, so long input cannot overflow: "9999"
        // stops at 99 with digits left and is refused.
        const char* p = text;
        while (*p >= '0' && *p <= '9' && value <= kMaxWorkers) value = value * 10 + static_cast<unsigned>(*p++ - '0');
        if (p != text && *p == '\0' && value >= 1 && value <= kMaxWorkers) return value;
    }
    return DefaultCount(std::thread::hardware_concurrency());
}

unsigned DefaultCount(unsigned cores) {
    if (!kEngineScansInParallel) return 1;
    if (cores == 0) cores = 1;
    return cores < kMaxDefaultWorkers ? cores : kMaxDefaultWorkers;
}

}  // namespace ScanWorkers
