// The host folder: the folder of the executable running the process (not of this module),
// ending in the platform separator. Every default location of the module lies in it.
#pragma once

#include <string>

class AppFolder {
public:
    // Computed afresh at every call.
    std::wstring GetFolder() const;
    // The host folder followed by relative, unchanged; empty for a null relative text.
    std::wstring GetPath(const wchar_t* relative) const;
    // True for an existing file or folder.
    bool FileExists(const wchar_t* path) const;
};
