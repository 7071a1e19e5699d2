#include "FailureLog.h"

#include <cstring>
#include <exception>
#include <system_error>

#include "LogRecord.h"

namespace HvBaseLib {

void LogFailure(const char* operation, const std::string& path, int error) noexcept {
    try {
        // The writer's settings are read once for the process, as for every run-time library.
        std::string cause;
        if (error != 0) {
            char buffer[256];
            // The GNU form returns the text, which may or may not be the buffer.
            cause = strerror_r(error, buffer, sizeof buffer);
        }
        VorLog::WriteCause("HvBase", operation, path, cause);
    } catch (...) {
        // a cause that cannot be written is dropped; the failure itself is still answered
    }
}

int CaughtError() noexcept {
    try {
        throw;
    } catch (const std::system_error& error) {
        return error.code().value() != 0 ? error.code().value() : EIO;
    } catch (...) {
        return ENOMEM;
    }
}

}  // namespace HvBaseLib
