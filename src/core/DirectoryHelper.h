// Wrapper of the base library's "id.hv.directory.info.001" object; each operation forwards to
// one operation of the object and fails (false) without one.
#pragma once

#include <cstdint>

#include "HvBaseObjects.h"

namespace HvBase {

// What RemoveDirectory removes: an empty folder only, or a folder with everything below it.
enum class RemoveMode { EmptyOnly, WithContent };

class DirectoryHelper {
public:
    DirectoryHelper();
    ~DirectoryHelper();
    DirectoryHelper(const DirectoryHelper&) = delete;
    DirectoryHelper& operator=(const DirectoryHelper&) = delete;

    bool PathIsDir(const wchar_t* path);
    bool CreateDirectory(const wchar_t* path);
    bool CopyDirectory(const wchar_t* source, const wchar_t* destination, bool flag);
    bool RemoveDirectory(const wchar_t* path, RemoveMode mode);
    bool EnumFiles(const wchar_t* folder, const wchar_t* pattern, uint32_t count, FileCallback* callback);

private:
    bool Create();

    IDirectoryObject* m_pDirectory = nullptr;
};

}  // namespace HvBase
