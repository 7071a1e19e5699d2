// The parts of the seam that are the same on every platform, built on its primitives.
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

std::wstring ExecutableFolder() {
    wchar_t buffer[kMaxPath] = {};
    GetExecutablePath(buffer, kMaxPath);
    RemoveFileSpec(buffer);
    AddSeparator(buffer);
    return std::wstring(buffer);
}

}  // namespace Platform
