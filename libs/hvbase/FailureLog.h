// The cause of a failure the library answers, for a user who sees -1 and wants to know why:
// one record at level 5 in the library's own log (HVBASE_LOG_FILE), naming the operation, the
// path and the system's error text. Never a secret and never the content of a file.
#pragma once

#include <string>

namespace HvBaseLib {

// Writes "operation 'path': error text" (the path left out when empty); error is an errno
// value, 0 for a failure without one. Never throws and never fails its caller.
void LogFailure(const char* operation, const std::string& path, int error) noexcept;

}  // namespace HvBaseLib
