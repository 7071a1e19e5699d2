#include "FileCallbackImpl.h"

#include <lua.hpp>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string_view>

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

// FileNameOf over wide text, or over narrow text that is plain ASCII (the same characters in
// every code page for file names).
template <class Text>
Text FileNameOfText(const Text& path, bool windowsRules) {
    size_t root = 0;
    if (windowsRules) {
        if (path.size() >= 2 && path[1] == ':' &&
            ((path[0] >= 'A' && path[0] <= 'Z') || (path[0] >= 'a' && path[0] <= 'z'))) {
            root = 2;
        } else if (path.size() >= 2 && IsSeparator(path[0], true) && IsSeparator(path[1], true)) {
            // \\server\share..., \\?\..., \\.\device: the prefix up to the next separator
            root = 2;
            while (root < path.size() && !IsSeparator(path[root], true)) ++root;
            if (root >= path.size()) return Text();  // a root name alone
        }
    }
    size_t last = Text::npos;
    for (size_t i = root; i < path.size(); ++i) {
        if (IsSeparator(path[i], windowsRules)) last = i;
    }
    return last == Text::npos ? path.substr(root) : path.substr(last + 1);
}

bool IsAscii(const std::string& text) {
    for (char c : text) {
        if (static_cast<unsigned char>(c) >= 0x80) return false;
    }
    return true;
}

// The paths are kept in blocks of this size (a longer path gets a block of its own).
constexpr size_t kBlockSize = size_t{1} << 20;

}  // namespace

std::wstring FileNameOf(const std::wstring& path, bool windowsRules) { return FileNameOfText(path, windowsRules); }

uint32_t FileCallbackImpl::OnFile(const wchar_t* path, bool flag) {
    try {
        const std::string narrow = ToString(path);
        if (narrow.size() <= UINT32_MAX) {
            m_entries.push_back({Keep(narrow), static_cast<uint32_t>(narrow.size()), flag});
        }
    } catch (...) {
        // exhausted memory: the entry is dropped, the enumeration goes on
    }
    return kGoOn;
}

const char* FileCallbackImpl::Keep(const std::string& path) {
    if (path.size() > m_freeSize) {
        const size_t size = path.size() > kBlockSize ? path.size() : kBlockSize;
        m_blocks.push_back(std::unique_ptr<char[]>(new char[size]));
        m_free = m_blocks.back().get();
        m_freeSize = size;
    }
    char* kept = m_free;
    std::memcpy(kept, path.data(), path.size());
    m_free += path.size();
    m_freeSize -= path.size();
    return kept;
}

// Sorts the entries by path, stably (so that of equal paths the first reported comes first),
// by merging the ascending runs the entries arrive in: a walk that reports each folder in name
// order gives few runs, and a single one costs one pass.
void FileCallbackImpl::Order() {
    auto less = [](const Entry& a, const Entry& b) {
        return std::string_view(a.path, a.size) < std::string_view(b.path, b.size);
    };
    std::vector<size_t> runs{0};
    for (size_t i = 1; i < m_entries.size(); ++i) {
        if (less(m_entries[i], m_entries[i - 1])) runs.push_back(i);
    }
    runs.push_back(m_entries.size());
    if (runs.size() <= 2) return;
    std::vector<Entry> other(m_entries.size());
    std::vector<Entry>* from = &m_entries;
    std::vector<Entry>* to = &other;
    while (runs.size() > 2) {
        std::vector<size_t> merged{0};
        size_t k = 0;
        for (; k + 2 < runs.size(); k += 2) {
            std::merge(from->begin() + runs[k], from->begin() + runs[k + 1], from->begin() + runs[k + 1],
                       from->begin() + runs[k + 2], to->begin() + runs[k], less);
            merged.push_back(runs[k + 2]);
        }
        if (k + 1 < runs.size()) {
            std::copy(from->begin() + runs[k], from->begin() + runs[k + 1], to->begin() + runs[k]);
            merged.push_back(runs[k + 1]);
        }
        std::swap(from, to);
        runs.swap(merged);
    }
    if (from != &m_entries) m_entries.swap(other);
}

// The layout of the writer (four blanks per level) around each entry's path and flag.
constexpr char kFirstOpening[] = "\n    {\n        \"path\": ";
constexpr char kNextOpening[] = ",\n    {\n        \"path\": ";
constexpr char kIsFile[] = ",\n        \"isfile\": true\n    }";
constexpr char kIsNoFile[] = ",\n        \"isfile\": false\n    }";

void FileCallbackImpl::ToJson(std::string& out) {
    Order();
    // Of equal paths only the first is written; a text counts up to its first zero byte.
    auto repeats = [this](size_t i) {
        return i > 0 && m_entries[i].size == m_entries[i - 1].size &&
               std::memcmp(m_entries[i].path, m_entries[i - 1].path, m_entries[i].size) == 0;
    };
    auto closing = [](const Entry& entry) { return entry.flag ? kIsNoFile : kIsFile; };
    // The text is written once, in place, into room worked out beforehand: millions of entries
    // make a text of many megabytes, which a growing buffer would copy again and again.
    size_t size = 2;
    for (size_t i = 0; i < m_entries.size(); ++i) {
        if (repeats(i)) continue;
        const Entry& entry = m_entries[i];
        size += (size == 2 ? sizeof kFirstOpening : sizeof kNextOpening) - 1 +
                JsonStringSize(entry.path, ::strnlen(entry.path, entry.size)) + std::strlen(closing(entry));
    }
    if (size > 2) size += 1;  // the line end before the closing bracket
    out.clear();
    out.reserve(size);
    out.push_back('[');
    for (size_t i = 0; i < m_entries.size(); ++i) {
        if (repeats(i)) continue;
        const Entry& entry = m_entries[i];
        out.append(out.size() == 1 ? kFirstOpening : kNextOpening);
        AppendJsonString(out, entry.path, ::strnlen(entry.path, entry.size));
        out.append(closing(entry));
    }
    if (out.size() > 1) out.push_back('\n');
    out.push_back(']');
}

FileCallbackImplEx::FileCallbackImplEx(lua_State* L, const char* function)
    : m_pLua(L), m_strFunction(function != nullptr ? function : "") {}

uint32_t FileCallbackImplEx::OnFile(const wchar_t* path, bool flag) {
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
            // Plain ASCII is the same text in every such code page: it is cut as it stands.
            std::wstring widePath;
            std::string fileName;
            if (IsAscii(fullPath)) {
                fileName = FileNameOfText(fullPath, kWindowsPaths);
            } else if (!Platform::FileNameToWide(fullPath, widePath) ||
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
