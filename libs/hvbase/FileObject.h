// "id.hv.file.info.001": files on the host. Only the size query works yet (the cloud scan
// needs it); every other operation answers false.
#pragma once

#include "HvBaseObjects.h"

namespace HvBaseLib {

class FileObject final : public HvBase::IFileObject {
public:
    bool PathIsFile(const wchar_t* path) override;
    bool IsFileExist(const wchar_t* path) override;
    bool WriteFile(const wchar_t* path, const void* data, uint32_t size, bool flag) override;
    bool Unused3() override { return false; }
    bool Unused4() override { return false; }
    bool DeleteFile(const wchar_t* path) override;
    int64_t GetFileSize(const wchar_t* path, int64_t defaultSize) override;
    bool CopyFile(const wchar_t* source, const wchar_t* destination, bool flag) override;
    bool GetFileInfo(const wchar_t* path, const char* key, ExportBuffer::HvOutputData* out) override;
    bool SetFileInfo(const wchar_t* path, const char* key, const wchar_t* value, uint32_t length) override;
};

}  // namespace HvBaseLib
