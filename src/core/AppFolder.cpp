/*
 * Builds paths below the executable's folder by plain concatenation, so a relative text needs no
 * leading separator.
 */
#include "AppFolder.h"

#include "Platform.h"

std::wstring AppFolder::GetFolder() const { return Platform::ExecutableFolder(); }

std::wstring AppFolder::GetPath(const wchar_t* relative) const {
    if (relative == nullptr) return std::wstring();
    return GetFolder() + relative;
}

bool AppFolder::FileExists(const wchar_t* path) const {
    return path != nullptr && Platform::PathExists(path);
}
