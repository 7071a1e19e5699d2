// The callbacks of the file enumeration: one collects the entries for the file list JSON, the
// other asks a global function of the script about every entry.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "HvBaseCallbacks.h"

struct lua_State;

// The entries reported, ordered byte by byte; a path reported again keeps its first flag.
// A listing may run to millions of entries, so the paths are packed one after the other in
// large blocks and ordered only once, at the end; the order in which the base library reports
// them is nearly the final one already, and the sort takes advantage of that.
class FileCallbackImpl : public HvBase::FileCallback {
public:
    uint32_t OnFile(const wchar_t* path, bool flag) override;
    // Replaces out with the file list JSON.
    void ToJson(std::string& out);

private:
    struct Entry {
        const char* path;
        uint32_t size;
        bool flag;
    };

    const char* Keep(const std::string& path);
    void Order();

    std::vector<Entry> m_entries;
    std::vector<std::unique_ptr<char[]>> m_blocks;
    char* m_free = nullptr;  // the unused end of the newest block
    size_t m_freeSize = 0;
};

class FileCallbackImplEx : public HvBase::FileCallback {
public:
    FileCallbackImplEx(lua_State* L, const char* function);
    uint32_t OnFile(const wchar_t* path, bool flag) override;

private:
    lua_State* m_pLua;
    std::string m_strFunction;
};

// The file name of a full path: its last component. Windows rules take both separators and a
// root name (drive letter and colon, or two separators and what follows up to the next one);
// POSIX rules take '/' only.
std::wstring FileNameOf(const std::wstring& path, bool windowsRules);
