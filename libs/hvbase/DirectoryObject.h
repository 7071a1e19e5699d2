// "id.hv.directory.info.001": folders on the host. Wide paths reach the system as UTF-8 (with
// the lossless mapping back to the original bytes).
#pragma once

#include "HvBaseObjects.h"

namespace HvBaseLib {

class DirectoryObject final : public HvBase::IDirectoryObject {
public:
    bool PathIsDir(const wchar_t* path) override;
    bool CreateDirectory(const wchar_t* path) override;
    bool Unused2() override { return false; }
    bool Unused3() override { return false; }
    bool CopyDirectory(const wchar_t* source, const wchar_t* destination, bool flag) override;
    bool RemoveDirectory(const wchar_t* path, bool flag) override;
    bool EnumFiles(const wchar_t* folder, const wchar_t* pattern, uint32_t count,
                   HvBase::FileCallback* callback) override;
};

}  // namespace HvBaseLib
