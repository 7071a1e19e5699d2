// The parts of the seam that are the same on every platform, built on its primitives.
#include "Platform.h"

namespace Platform {

std::wstring ExecutableFolder() {
    wchar_t buffer[kMaxPath] = {};
    GetExecutablePath(buffer, kMaxPath);
    RemoveFileSpec(buffer);
    AddSeparator(buffer);
    return std::wstring(buffer);
}

}  // namespace Platform
