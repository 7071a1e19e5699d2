#include "FileCallbackImplEx.h"

#include <lua.hpp>

#include <cmath>
#include <cstdint>
#include <cstring>

#include "Platform.h"
#include "StringConvertHelper.h"

namespace {

constexpr uint32_t kGoOn = 1;
constexpr uint32_t kTurnDown = 2;

#if defined(_WIN32)
constexpr PathRules kHostPaths = PathRules::Windows;
#else
constexpr PathRules kHostPaths = PathRules::Posix;
#endif

bool IsWindowsSeparator(wchar_t c) { return c == L'/' || c == L'\\'; }

// 1 for a result that is not 0 once truncated toward zero to 32 bits, else 2.
uint32_t AnswerOf(lua_Number value) {
    if (std::isnan(value) || std::fabs(value) >= 2147483648.0) return kGoOn;
    return static_cast<int32_t>(value) != 0 ? kGoOn : kTurnDown;
}

// Where the file name starts in a full path (FileNameOf below): the name is always the path's
// end. Over wide text, or over narrow text that is plain ASCII (the same characters in every
// code page for file names).
template <class Text>
size_t FileNameStart(const Text& path, PathRules rules) {
    if (rules == PathRules::Posix) {
        // No root name: the name follows the last separator, found from the end.
        const size_t last = path.rfind('/');
        return last == Text::npos ? 0 : last + 1;
    }
    size_t root = 0;
    if (path.size() >= 2 && path[1] == ':' &&
        ((path[0] >= 'A' && path[0] <= 'Z') || (path[0] >= 'a' && path[0] <= 'z'))) {
        root = 2;
    } else if (path.size() >= 2 && IsWindowsSeparator(path[0]) && IsWindowsSeparator(path[1])) {
        // \\server\share..., \\?\..., \\.\device: the prefix up to the next separator
        root = 2;
        while (root < path.size() && !IsWindowsSeparator(path[root])) ++root;
        if (root >= path.size()) return path.size();  // a root name alone
    }
    size_t last = Text::npos;
    for (size_t i = root; i < path.size(); ++i) {
        if (IsWindowsSeparator(path[i])) last = i;
    }
    return last == Text::npos ? root : last + 1;
}

}  // namespace

// The text the conversion object stores, kept from one entry to the next so that its room is
// allocated once. Its caller is the base library: nothing is thrown into its frames, and a text
// that cannot be stored for want of memory is recorded in failed.
class ReusedText final : public ExportBuffer::HvOutputData {
public:
    ReusedText() = default;
    ~ReusedText() = default;
    VOR_DESTRUCTOR_SLOT_IMPL(ReusedText)
    void SetData(const void* data, int32_t size) noexcept override {
        if (data == nullptr || size <= 0) return;
        try {
            text.assign(static_cast<const char*>(data), static_cast<size_t>(size));
        } catch (...) {
            text.clear();
            failed = true;
        }
    }
    void* GetData(uint32_t* size) noexcept override {
        if (size != nullptr) *size = static_cast<uint32_t>(text.size());
        return text.data();
    }
    int32_t Check() noexcept override { return 1; }

    std::string text;
    bool failed = false;
};

namespace {

bool IsAscii(const std::string& text) {
    // Eight bytes at a time: one test of their high bits instead of eight.
    const char* at = text.data();
    const char* end = at + text.size();
    for (; end - at >= 8; at += 8) {
        uint64_t block;
        std::memcpy(&block, at, sizeof block);
        if ((block & 0x8080808080808080u) != 0) return false;
    }
    for (; at < end; ++at) {
        if (static_cast<unsigned char>(*at) >= 0x80) return false;
    }
    return true;
}

}  // namespace

std::wstring FileNameOf(const std::wstring& path, PathRules rules) {
    return path.substr(FileNameStart(path, rules));
}

FileCallbackImplEx::FileCallbackImplEx(lua_State* L, const char* function)
    : m_pLua(L), m_strFunction(function != nullptr ? function : ""), m_path(std::make_unique<ReusedText>()) {}

FileCallbackImplEx::~FileCallbackImplEx() = default;

// The entry handed to the protected call below.
struct FileCallbackImplEx::EntryCall {
    FileCallbackImplEx* self;
    const wchar_t* path;
    bool flag;
};

// Looks the script's function up anew and, only when it is one, makes the entry's texts and
// calls it with the entry's three arguments; leaves one value, nothing being 0. Run in protected
// mode, so that a metamethod of the lookup, the pushes and the script's own errors stay here: one
// protected call per entry. Only plain data lives in this frame, which a Lua error leaves.
int FileCallbackImplEx::CallEntry(lua_State* L) {
    const auto* call = static_cast<const EntryCall*>(lua_touserdata(L, 1));
    lua_settop(L, 0);
    const char* fileName = nullptr;
    if (lua_getglobal(L, call->self->m_strFunction.c_str()) == LUA_TFUNCTION) fileName = call->self->Prepare(call->path);
    if (fileName == nullptr) {
        lua_pushnil(L);
        return 1;
    }
    lua_pushstring(L, fileName);
    lua_pushstring(L, call->self->m_path->text.c_str());
    lua_pushnumber(L, call->flag ? 1.0 : 0.0);
    lua_call(L, 3, 1);
    return 1;
}

const char* FileCallbackImplEx::Prepare(const wchar_t* path) noexcept {
    try {
        // As ToString, into room kept from the entry before.
        m_path->text.clear();
        if (!ToString(path, *m_path)) m_path->text.clear();
        if (m_path->failed) {
            m_failed = true;
            return nullptr;
        }
        const std::string& fullPath = m_path->text;
        // The name is cut from the path as characters of the file-name code page; a path that
        // is no valid text there, or a name that does not convert back, is not asked. Plain
        // ASCII is the same text in every such code page: it is cut as it stands.
        if (IsAscii(fullPath)) return fullPath.c_str() + FileNameStart(fullPath, kHostPaths);
        if (Platform::FileNameToWide(fullPath, m_widePath) &&
            Platform::FileNameToNarrow(FileNameOf(m_widePath, kHostPaths), m_fileName)) {
            return m_fileName.c_str();
        }
        return nullptr;
    } catch (...) {
        // exhausted memory before the script could be asked about the entry
        m_failed = true;
        return nullptr;
    }
}

uint32_t FileCallbackImplEx::OnFile(const wchar_t* path, bool flag) noexcept {
    // After a path that could not be stored the enumeration's answer is a failure: the script
    // is asked nothing more.
    if (m_failed) return kTurnDown;
    lua_State* L = m_pLua;
    const int top = lua_gettop(L);
    uint32_t answer = kTurnDown;
    // Nothing that may raise a Lua error runs outside a protected call: such an error must
    // never unwind into the enumerator.
    EntryCall call{this, path, flag};
    lua_pushcfunction(L, CallEntry);
    lua_pushlightuserdata(L, &call);
    if (lua_pcall(L, 1, 1, 0) == LUA_OK) answer = AnswerOf(lua_tonumberx(L, -1, nullptr));
    lua_settop(L, top);
    return answer;
}
