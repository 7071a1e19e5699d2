// The callback of RVK_EnumFilesEx: it asks a global function of the script about every entry.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "HvBaseCallbacks.h"

struct lua_State;

class ReusedText;

class FileCallbackImplEx : public HvBase::FileCallback {
public:
    FileCallbackImplEx(lua_State* L, const char* function);
    ~FileCallbackImplEx();
    FileCallbackImplEx(const FileCallbackImplEx&) = delete;
    FileCallbackImplEx& operator=(const FileCallbackImplEx&) = delete;
    uint32_t OnFile(const wchar_t* path, bool flag) noexcept override;
    // True when an entry could not be handed to the script for want of memory.
    bool Failed() const { return m_failed; }

private:
    struct EntryCall;
    static int CallEntry(lua_State* L);
    // Converts the entry's path into m_path and answers its file name; null when the entry is
    // not to be asked about (no valid text, or no memory: then m_failed is set).
    const char* Prepare(const wchar_t* path) noexcept;

    lua_State* m_pLua;
    std::string m_strFunction;
    std::unique_ptr<ReusedText> m_path;  // each entry's full path, in room kept between entries
    std::wstring m_widePath;             // and the room for cutting a name that is not ASCII
    std::string m_fileName;
    bool m_failed = false;
};

// Which paths a full path follows. Windows rules take both separators and a root name (drive
// letter and colon, or two separators and what follows up to the next one); POSIX rules take
// '/' only.
enum class PathRules { Posix, Windows };

// The file name of a full path: its last component.
std::wstring FileNameOf(const std::wstring& path, PathRules rules);
