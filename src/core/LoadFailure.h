// A run-time library that could not be had: the path tried and the cause (the loader's own
// text, or what was missing), as a cause record in the log and, once for each load of the
// module, on standard error, since without the base library the log may be what cannot be had. The module's own texts stay as they are; this comes on top of them.
#pragma once

#include <string>

namespace LoadFailure {

constexpr const char* kNoFile = "No such file or directory";

// The library at path did not load, or lacks an entry point the module needs.
void Report(const std::wstring& path, const std::string& cause) noexcept;
void Report(const std::string& path, const std::string& cause) noexcept;

// "lacks the entry point CreateObject"
std::string LacksEntry(const char* name);

}  // namespace LoadFailure
