// The bytes the system takes for a wide path of the module: UTF-8, with U+DC80..U+DCFF turned
// back into the bytes they stand for, so that every file name round-trips.
#pragma once

#include <cwchar>
#include <string>

#include "Utf8Text.h"

namespace HvBaseLib {

inline std::string SystemPath(const wchar_t* path) { return VorText::WideToUtf8(path, std::wcslen(path)); }

}  // namespace HvBaseLib
