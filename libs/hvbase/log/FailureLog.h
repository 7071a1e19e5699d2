// The cause of a failure the library answers, for a user who sees -1 and wants to know why:
// one record at level 5 in the library's own log (HVBASE_LOG_FILE), naming the operation, the
// path and the system's error text. Never a secret and never the content of a file.
#pragma once

#include <cerrno>
#include <string>

namespace HvBaseLib {

// Writes "operation 'path': error text" (the path left out when empty); error is an errno
// value, 0 for a failure without one. Never throws and never fails its caller.
void LogFailure(const char* operation, const std::string& path, int error) noexcept;

// The answer of an operation: on failure its cause (errno) goes to the log first.
inline bool LogUnlessDone(bool done, const char* operation, const std::string& path) {
    if (!done) LogFailure(operation, path, errno);
    return done;
}

// A failure found by the library itself, with the errno value that says what was wrong.
inline bool RefuseWith(int error, const char* operation, const std::string& path) {
    LogFailure(operation, path, error);
    return false;
}

// The errno value that stands for the exception being handled (call inside a catch block):
// a system error's own code, else ENOMEM (bad_alloc is the only other one that can come).
int CaughtError() noexcept;

// The two paths of a copy, as the log names them.
inline std::string BothPaths(const std::string& source, const std::string& destination) {
    return source + "' -> '" + destination;
}

}  // namespace HvBaseLib
