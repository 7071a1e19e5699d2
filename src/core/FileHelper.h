// Wrapper of the base library's "id.hv.file.info.001" object; each operation forwards to
// one operation of the object and fails (false, or the caller default) without one.
#pragma once

#include <cstdint>

#include "HvBaseObjects.h"

namespace HvBase {

// What WriteFile does with a file that is there: adds to its end, or replaces its content.
enum class WriteMode { Append, Replace };

class FileHelper {
public:
    FileHelper();
    ~FileHelper();
    FileHelper(const FileHelper&) = delete;
    FileHelper& operator=(const FileHelper&) = delete;

    bool PathIsFile(const wchar_t* path);
    bool IsFileExist(const wchar_t* path);
    bool WriteFile(const wchar_t* path, const void* data, uint32_t size, WriteMode mode);
    bool DeleteFile(const wchar_t* path);
    int64_t GetFileSize(const wchar_t* path, int64_t defaultSize);
    bool CopyFile(const wchar_t* source, const wchar_t* destination, bool flag);
    bool GetFileInfo(const wchar_t* path, const char* key, ExportBuffer::HvOutputData* out);
    bool SetFileInfo(const wchar_t* path, const char* key, const wchar_t* value, uint32_t length);

private:
    bool Create();

    IFileObject* m_pFile = nullptr;
};

}  // namespace HvBase
