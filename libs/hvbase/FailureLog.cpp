#include "FailureLog.h"

#include <cstring>

#include "KeptForProcess.h"
#include "LogObject.h"
#include "Utf8Text.h"

namespace HvBaseLib {

namespace {

constexpr int kFailureLevel = 5;

}  // namespace

void LogFailure(const char* operation, const std::string& path, int error) noexcept {
    try {
        // One log object for the process: the environment is read once, as for every object.
        // Its path stays allocated after the library is unloaded, on purpose.
        static LogObject& log = []() -> LogObject& {
            KeptAllocations kept;
            return KeptForProcess<LogObject>();
        }();
        if (!log.IsEnabled(kFailureLevel)) return;
        std::string text = operation != nullptr ? operation : "operation";
        if (!path.empty()) {
            text += " '";
            text += path;
            text += '\'';
        }
        if (error != 0) {
            char buffer[256];
            // The GNU form returns the text, which may or may not be the buffer.
            text += ": ";
            text += strerror_r(error, buffer, sizeof buffer);
        }
        log.Write(kFailureLevel, L"HvBase", VorText::Utf8ToWide(text).c_str());
    } catch (...) {
        // a cause that cannot be written is dropped; the failure itself is still answered
    }
}

}  // namespace HvBaseLib
