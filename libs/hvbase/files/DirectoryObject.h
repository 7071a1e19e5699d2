// "id.hv.directory.info.001": folders on the host. Wide paths reach the system as UTF-8 (with
// the lossless mapping back to the original bytes). Links inside a tree are never followed:
// copies keep them as links, removals remove them as links, enumerations do not enter them.
#pragma once

#include "HvBaseObjects.h"

namespace HvBaseLib {

class DirectoryObject final : public HvBase::IDirectoryObject {
public:
    bool PathIsDir(const wchar_t* path) override;
    bool CreateDirectory(const wchar_t* path) override;
    bool Unused2() override { return false; }
    bool Unused3() override { return false; }
    // flag true replaces existing files of the destination; false fails on the first one.
    bool CopyDirectory(const wchar_t* source, const wchar_t* destination, bool flag) override;
    // flag true removes the folder with everything below it, false only an empty folder.
    bool RemoveDirectory(const wchar_t* path, bool flag) override;
    // count carries a signed level limit: 0 the folder only, n levels below it, negative all.
    bool EnumFiles(const wchar_t* folder, const wchar_t* pattern, uint32_t count,
                   HvBase::FileCallback* callback) override;
};

}  // namespace HvBaseLib
