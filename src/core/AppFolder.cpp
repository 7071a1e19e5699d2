#include "AppFolder.h"

#include "Platform.h"

std::wstring AppFolder::GetFolder() const {
    wchar_t buffer[Platform::kMaxPath] = {};
    Platform::GetExecutablePath(buffer, Platform::kMaxPath);
    Platform::RemoveFileSpec(buffer);
    Platform::AddSeparator(buffer);
    return std::wstring(buffer);
}

std::wstring AppFolder::GetPath(const wchar_t* relative) const {
    if (relative == nullptr) return std::wstring();
    return GetFolder() + relative;
}

bool AppFolder::FileExists(const wchar_t* path) const {
    return path != nullptr && Platform::PathExists(path);
}
