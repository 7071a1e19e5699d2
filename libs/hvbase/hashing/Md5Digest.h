// The MD5 of a file's content as 32 lower-case hexadecimal digits, read in chunks so that a
// file of any size needs only one small buffer.
#pragma once

#include <string>

namespace HvBaseLib {

// Reads fd from its current offset to the end. False when reading or hashing fails.
bool Md5Digest(int fd, std::string& hex);

}  // namespace HvBaseLib
