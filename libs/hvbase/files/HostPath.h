// Small POSIX path operations that several components share: the folder of the running
// executable and "mkdir -p". Paths are narrow (UTF-8 or raw bytes), exactly as the system takes them.
#pragma once

#include <string>

namespace HvBaseLib {
namespace HostPath {

// True when path names a folder, links followed.
bool IsDirectory(const std::string& path);

// Creates path and every missing parent with mode 0777 (the umask applies). True when path is
// a folder afterwards, also when it was one already.
bool MakeDirectories(const std::string& path);

// Everything before the last '/' of path (trailing slashes ignored); empty when there is none.
std::string ParentOf(const std::string& path);

}  // namespace HostPath
}  // namespace HvBaseLib
