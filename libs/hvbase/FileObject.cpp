/*
 * Answers the size query through stat on the path converted to UTF-8. The other operations ignore
 * their arguments, so false from them says nothing about the path, and an output buffer stays
 * untouched.
 */
#include "FileObject.h"

#include <sys/stat.h>

#include <cwchar>

#include "Utf8Text.h"

namespace HvBaseLib {

bool FileObject::PathIsFile(const wchar_t*) { return false; }

bool FileObject::IsFileExist(const wchar_t*) { return false; }

bool FileObject::WriteFile(const wchar_t*, const void*, uint32_t, bool) { return false; }

bool FileObject::DeleteFile(const wchar_t*) { return false; }

// The size of a regular file; the default for anything else (missing, a folder, a device).
int64_t FileObject::GetFileSize(const wchar_t* path, int64_t defaultSize) {
    if (path == nullptr) return defaultSize;
    try {
        struct stat info {};
        std::string system = VorText::WideToUtf8(path, std::wcslen(path));
        // stat follows links, so a link to a regular file gives its target's size. An empty file
        // gives 0, not defaultSize.
        if (stat(system.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) return defaultSize;
        return static_cast<int64_t>(info.st_size);
    } catch (...) {
        return defaultSize;
    }
}

bool FileObject::CopyFile(const wchar_t*, const wchar_t*, bool) { return false; }

bool FileObject::GetFileInfo(const wchar_t*, const char*, ExportBuffer::HvOutputData*) { return false; }

bool FileObject::SetFileInfo(const wchar_t*, const char*, const wchar_t*, uint32_t) { return false; }

}  // namespace HvBaseLib
