#include "DirectoryObject.h"

#include <cwchar>
#include <string>

#include "HostPath.h"
#include "Utf8Text.h"

namespace HvBaseLib {

namespace {

std::string SystemPath(const wchar_t* path) { return VorText::WideToUtf8(path, std::wcslen(path)); }

}  // namespace

bool DirectoryObject::PathIsDir(const wchar_t* path) {
    if (path == nullptr) return false;
    try {
        return HostPath::IsDirectory(SystemPath(path));
    } catch (...) {
        return false;
    }
}

bool DirectoryObject::CreateDirectory(const wchar_t* path) {
    if (path == nullptr) return false;
    try {
        return HostPath::MakeDirectories(SystemPath(path));
    } catch (...) {
        return false;
    }
}

// Not there yet: answers false.
bool DirectoryObject::CopyDirectory(const wchar_t*, const wchar_t*, bool) { return false; }

bool DirectoryObject::RemoveDirectory(const wchar_t*, bool) { return false; }

bool DirectoryObject::EnumFiles(const wchar_t*, const wchar_t*, uint32_t, HvBase::FileCallback*) { return false; }

}  // namespace HvBaseLib
