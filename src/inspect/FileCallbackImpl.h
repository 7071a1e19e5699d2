// The callbacks of the file enumeration: one collects the entries for the file list JSON, the
// other asks a global function of the script about every entry.
#pragma once

#include <map>
#include <string>

#include "HvBaseCallbacks.h"

struct lua_State;

// The entries reported, ordered byte by byte; a path reported again keeps its first flag.
class FileCallbackImpl : public HvBase::FileCallback {
public:
    uint32_t OnFile(const wchar_t* path, bool flag) noexcept override;
    // Replaces out with the file list JSON.
    void ToJson(std::string& out) const;

private:
    std::map<std::string, bool> m_mapFiles;
};

class FileCallbackImplEx : public HvBase::FileCallback {
public:
    FileCallbackImplEx(lua_State* L, const char* function);
    uint32_t OnFile(const wchar_t* path, bool flag) noexcept override;

private:
    lua_State* m_pLua;
    std::string m_strFunction;
};

// The file name of a full path: its last component. Windows rules take both separators and a
// root name (drive letter and colon, or two separators and what follows up to the next one);
// POSIX rules take '/' only.
std::wstring FileNameOf(const std::wstring& path, bool windowsRules);
