// "id.hv.file.info.001": files on the host. Wide paths reach the system as UTF-8 (with the
// lossless mapping back to the original bytes). Every change either happens whole or not at
// all: new content is written beside its file and renamed into place.
#pragma once

#include "HvBaseObjects.h"

namespace HvBaseLib {

class FileObject final : public HvBase::IFileObject {
public:
    bool PathIsFile(const wchar_t* path) override;
    bool IsFileExist(const wchar_t* path) override;
    // flag false appends (O_APPEND: concurrent lines never mix; a record lands whole or not at
    // all, and only to a regular file), true replaces.
    bool WriteFile(const wchar_t* path, const void* data, uint32_t size, bool flag) override;
    bool Unused3() override { return false; }
    bool Unused4() override { return false; }
    bool DeleteFile(const wchar_t* path) override;
    int64_t GetFileSize(const wchar_t* path, int64_t defaultSize) override;
    // flag true replaces an existing destination; false never touches one.
    bool CopyFile(const wchar_t* source, const wchar_t* destination, bool flag) override;
    // "auth": the permission bits as four octal digits; "MD5": the content's digest in hex.
    bool GetFileInfo(const wchar_t* path, const char* key, ExportBuffer::HvOutputData* out) override;
    // "auth": one to four octal digits become the permission bits.
    bool SetFileInfo(const wchar_t* path, const char* key, const wchar_t* value, uint32_t length) override;
};

}  // namespace HvBaseLib
