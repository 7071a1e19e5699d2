#include "FileCallbackImpl.h"

#include <lua.hpp>

#include <cmath>

#include "JsonText.h"
#include "Platform.h"
#include "StringConvertHelper.h"

namespace {

constexpr uint32_t kGoOn = 1;
constexpr uint32_t kTurnDown = 2;

#if defined(_WIN32)
constexpr bool kWindowsPaths = true;
#else
constexpr bool kWindowsPaths = false;
#endif

bool IsSeparator(wchar_t c, bool windowsRules) { return c == L'/' || (windowsRules && c == L'\\'); }

// Looks the global up; run in protected mode, since a metamethod or the push of the name may
// raise. Its light-userdata argument is the name.
int GetGlobal(lua_State* L) {
    lua_getglobal(L, static_cast<const char*>(lua_touserdata(L, 1)));
    return 1;
}

// The texts of one per-entry call, handed to the protected call below.
struct EntryCall {
    const char* fileName;
    const char* fullPath;
    bool flag;
};

// Calls the function below it on the stack with the entry's three arguments, asking for one
// result; run in protected mode, so that the pushes and the script's own errors stay here.
int CallEntry(lua_State* L) {
    const auto* call = static_cast<const EntryCall*>(lua_touserdata(L, 2));
    lua_settop(L, 1);
    lua_pushstring(L, call->fileName);
    lua_pushstring(L, call->fullPath);
    lua_pushnumber(L, call->flag ? 1.0 : 0.0);
    lua_call(L, 3, 1);
    return 1;
}

// 1 for a result that is not 0 once truncated toward zero to 32 bits, else 2.
uint32_t AnswerOf(lua_Number value) {
    if (std::isnan(value) || std::fabs(value) >= 2147483648.0) return kGoOn;
    return static_cast<int32_t>(value) != 0 ? kGoOn : kTurnDown;
}

}  // namespace

std::wstring FileNameOf(const std::wstring& path, bool windowsRules) {
    size_t root = 0;
    if (windowsRules) {
        if (path.size() >= 2 && path[1] == L':' &&
            ((path[0] >= L'A' && path[0] <= L'Z') || (path[0] >= L'a' && path[0] <= L'z'))) {
            root = 2;
        } else if (path.size() >= 2 && IsSeparator(path[0], true) && IsSeparator(path[1], true)) {
            // \\server\share..., \\?\..., \\.\device: the prefix up to the next separator
            root = 2;
            while (root < path.size() && !IsSeparator(path[root], true)) ++root;
            if (root >= path.size()) return std::wstring();  // a root name alone
        }
    }
    size_t last = std::wstring::npos;
    for (size_t i = root; i < path.size(); ++i) {
        if (IsSeparator(path[i], windowsRules)) last = i;
    }
    return last == std::wstring::npos ? path.substr(root) : path.substr(last + 1);
}

uint32_t FileCallbackImpl::OnFile(const wchar_t* path, bool flag) noexcept {
    try {
        m_mapFiles.emplace(ToString(path), flag);  // a path already there keeps its first flag
    } catch (...) {
        // exhausted memory: the entry is dropped, the enumeration goes on
    }
    return kGoOn;
}

void FileCallbackImpl::ToJson(std::string& out) const {
    out = PrettyJson([this](JsonWriter& writer) {
        writer.StartArray();
        for (const auto& [path, flag] : m_mapFiles) {
            writer.StartObject();
            JsonText(writer, "path", path);
            writer.Key("isfile");
            writer.Bool(!flag);
            writer.EndObject();
        }
        writer.EndArray();
    });
}

FileCallbackImplEx::FileCallbackImplEx(lua_State* L, const char* function)
    : m_pLua(L), m_strFunction(function != nullptr ? function : "") {}

uint32_t FileCallbackImplEx::OnFile(const wchar_t* path, bool flag) noexcept {
    lua_State* L = m_pLua;
    const int top = lua_gettop(L);
    uint32_t answer = kTurnDown;
    try {
        // The name is looked up anew for every entry. Nothing that may raise a Lua error runs
        // outside a protected call: such an error must never unwind into the enumerator.
        lua_pushcfunction(L, GetGlobal);
        lua_pushlightuserdata(L, const_cast<char*>(m_strFunction.c_str()));
        if (lua_pcall(L, 1, 1, 0) == LUA_OK && lua_type(L, -1) == LUA_TFUNCTION) {
            std::string fullPath = ToString(path);
            // The name is cut from the path as characters of the file-name code page; a path
            // that is no valid text there, or a name that does not convert back, is not asked.
            std::wstring widePath;
            std::string fileName;
            if (!Platform::FileNameToWide(fullPath, widePath) ||
                !Platform::FileNameToNarrow(FileNameOf(widePath, kWindowsPaths), fileName)) {
                lua_settop(L, top);
                return kTurnDown;
            }
            EntryCall call{fileName.c_str(), fullPath.c_str(), flag};
            lua_pushcfunction(L, CallEntry);
            lua_insert(L, -2);  // CallEntry below the script's function
            lua_pushlightuserdata(L, &call);
            if (lua_pcall(L, 2, 1, 0) == LUA_OK) answer = AnswerOf(lua_tonumberx(L, -1, nullptr));
        }
    } catch (...) {
        answer = kTurnDown;
    }
    lua_settop(L, top);
    return answer;
}
