#include "LoadFailure.h"

#include "Platform.h"
#include "StderrNote.h"

namespace LoadFailure {

void Report(const std::string& path, const std::string& cause) noexcept {
    Platform::RecordCause("LoadLibrary", path, cause);
    try {
        StderrNote::SayOnce("cannot load '" + path + "': " + cause);
    } catch (...) {
    }
}

void Report(const std::wstring& path, const std::string& cause) noexcept {
    try {
        Report(Platform::NarrowPath(path.c_str()), cause);
    } catch (...) {
    }
}

std::string LacksEntry(const char* name) { return std::string("lacks the entry point ") + name; }

}  // namespace LoadFailure
