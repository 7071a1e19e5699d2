// The parts of the seam that are the same on every platform.
#include "Platform.h"

#include <atomic>

namespace Platform {

namespace {
// Set once, by the detach notification of a terminating process, and read by the exit-time
// teardown that runs after it.
std::atomic<bool> g_processEnding{false};
}  // namespace

bool ProcessEnding() { return g_processEnding.load(); }

void NoteModuleDetach(bool ending) {
    if (ending) g_processEnding = true;
}

}  // namespace Platform
