#include "LogRecord.h"

#include <cstdint>
#include <string>

#include "LogFile.h"

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/lsan_interface.h>
#endif

namespace VorLog {

namespace {

// The settings of the process, read on first use and never destroyed: a library's exit-time
// destructors, or another library's after this one's, may still write a record.
struct Settings {
    int threshold = ThresholdFromEnvironment();
    std::string path = PathFromEnvironment();
    uint64_t limit = SizeLimitFromEnvironment();
};

const Settings& ProcessSettings() {
    alignas(Settings) static unsigned char storage[sizeof(Settings)];
    static const Settings* settings = [] {
#if defined(__SANITIZE_ADDRESS__)
        // The path's heap block stays for the process on purpose, also once the library that
        // made it is unloaded and nothing points to it any more.
        __lsan::ScopedDisabler kept;
#endif
        return new (storage) Settings();
    }();
    return *settings;
}

}  // namespace

bool IsEnabled(int level) noexcept {
    try {
        return level >= ProcessSettings().threshold;
    } catch (...) {
        return false;
    }
}

void Write(int level, const char* tag, const std::string& text) noexcept {
    try {
        const Settings& settings = ProcessSettings();
        if (level < settings.threshold) return;
        // Silent about a log that cannot be had: the base library, which the module loads first
        // and writes through for every call, already says so once on standard error.
        (void)AppendRecord(settings.path, FormatRecord(level, tag, text), settings.limit, Unwritable::Quiet);
    } catch (...) {
        // a record that cannot be made is dropped; logging never fails the caller
    }
}

void WriteCause(const char* tag, const char* operation, const std::string& object,
                const std::string& cause) noexcept {
    constexpr int kCauseLevel = 5;
    try {
        if (!IsEnabled(kCauseLevel)) return;
        std::string text = operation != nullptr ? operation : "operation";
        if (!object.empty()) {
            text += " '";
            text += object;
            text += '\'';
        }
        if (!cause.empty()) {
            text += ": ";
            text += cause;
        }
        Write(kCauseLevel, tag, text);
    } catch (...) {
        // as for Write
    }
}

}  // namespace VorLog
