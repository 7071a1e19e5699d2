#include "FileObject.h"

namespace HvBaseLib {

bool FileObject::PathIsFile(const wchar_t*) { return false; }

bool FileObject::IsFileExist(const wchar_t*) { return false; }

bool FileObject::WriteFile(const wchar_t*, const void*, uint32_t, bool) { return false; }

bool FileObject::DeleteFile(const wchar_t*) { return false; }

int64_t FileObject::GetFileSize(const wchar_t*, int64_t defaultSize) { return defaultSize; }

bool FileObject::CopyFile(const wchar_t*, const wchar_t*, bool) { return false; }

bool FileObject::GetFileInfo(const wchar_t*, const char*, ExportBuffer::HvOutputData*) { return false; }

bool FileObject::SetFileInfo(const wchar_t*, const char*, const wchar_t*, uint32_t) { return false; }

}  // namespace HvBaseLib
