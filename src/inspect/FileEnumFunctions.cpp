// The file enumerations: the directory component reports every entry to a callback of ours,
// which either collects it for the file list JSON or asks the script's function about it.
// Neither takes a lock, so the script's function may call the module's other functions.
#include <lua.hpp>

#include <atomic>
#include <memory>
#include <new>
#include <stdexcept>
#include <string>

#include "CBaseApiContext.h"
#include "FileCallbackImpl.h"
#include "LogLine.h"
#include "LuaFrame.h"
#include "LuaFunctions.h"
#include "StringConvertHelper.h"

namespace {

struct EnumArguments {
    std::wstring folder;
    std::wstring pattern;
    uint32_t count = 0;
};

// Folder and pattern converted to wide, the count's low 32 bits; false when a text is missing.
bool ReadEnumArguments(lua_State* L, EnumArguments& args) {
    const char* folder = TextArgument(L, 1);
    const char* pattern = TextArgument(L, 2);
    args.count = static_cast<uint32_t>(IntegerArgument(L, 3));
    if (folder == nullptr || pattern == nullptr) return false;
    args.folder = ToWString(folder);
    args.pattern = ToWString(pattern);
    return true;
}

// A long Lua string made in the block it will live in: the text is written straight into a
// block of the state's own allocator, which is then handed to Lua as the string's block while
// Lua makes the string, so that Lua's copy of the text is a copy onto itself. A text of many
// megabytes is then held once, not twice, and never copied. Whatever Lua asks of its
// allocator otherwise goes through unchanged; should it not ask for that block (another Lua
// build), it copies the text from the block as from any other, and the block is given back.
class LuaTextInPlace {
public:
    LuaTextInPlace(lua_State* L, size_t size) : m_L(L), m_size(size) {
        m_original = lua_getallocf(L, &m_originalData);
        const size_t header = StringHeader(L);
        m_blockSize = header + size + 1;
        m_block = static_cast<char*>(m_original(m_originalData, nullptr, LUA_TSTRING, m_blockSize));
        if (m_block == nullptr) throw std::bad_alloc();
        m_text = m_block + header;
    }
    ~LuaTextInPlace() {
        if (!m_handedOver) m_original(m_originalData, m_block, m_blockSize, 0);
    }
    LuaTextInPlace(const LuaTextInPlace&) = delete;
    LuaTextInPlace& operator=(const LuaTextInPlace&) = delete;

    char* Text() { return m_text; }

    // Pushes the text written at Text() as a string.
    void Push() {
        m_text[m_size] = '\0';
        lua_setallocf(m_L, HandOver, this);
        lua_pushcfunction(m_L, PushText);
        lua_pushlightuserdata(m_L, this);
        const int status = lua_pcall(m_L, 1, 1, 0);
        lua_setallocf(m_L, m_original, m_originalData);
        if (status != LUA_OK) throw std::bad_alloc();
        // The block handed over must hold the string's text where it was written.
        if (m_handedOver && lua_tolstring(m_L, -1, nullptr) != m_text) throw std::logic_error("string text not in place");
    }

private:
    static int PushText(lua_State* L) {
        auto* self = static_cast<LuaTextInPlace*>(lua_touserdata(L, 1));
        lua_pushlstring(L, self->m_text, self->m_size);
        return 1;
    }

    // The one new string block of the text's size is the one written.
    static void* HandOver(void* data, void* ptr, size_t osize, size_t nsize) {
        auto* self = static_cast<LuaTextInPlace*>(data);
        if (ptr == nullptr && !self->m_handedOver && nsize == self->m_blockSize && (osize & 0x0F) == LUA_TSTRING) {
            self->m_handedOver = true;
            return self->m_block;
        }
        return self->m_original(self->m_originalData, ptr, osize, nsize);
    }

    // What a long string's block holds before its text, learnt once from a string of a known
    // size made while watching the allocator.
    struct Watch {
        lua_Alloc original;
        void* data;
        size_t block;
    };
    static void* Watching(void* data, void* ptr, size_t osize, size_t nsize) {
        auto* watch = static_cast<Watch*>(data);
        if (ptr == nullptr && (osize & 0x0F) == LUA_TSTRING && nsize > kProbeSize) watch->block = nsize;
        return watch->original(watch->data, ptr, osize, nsize);
    }
    static int PushProbe(lua_State* L) {
        static const char kProbe[kProbeSize] = {};
        lua_pushlstring(L, kProbe, kProbeSize);
        return 0;
    }
    static size_t StringHeader(lua_State* L) {
        // Learnt by the first listing of the process; Lua states on other threads may ask at the
        // same time, and each learns the same number.
        static std::atomic<size_t> learnt{0};
        if (size_t known = learnt.load(std::memory_order_relaxed)) return known;
        size_t header = 0;
        Watch watch{nullptr, nullptr, 0};
        watch.original = lua_getallocf(L, &watch.data);
        lua_setallocf(L, Watching, &watch);
        lua_pushcfunction(L, PushProbe);
        const int status = lua_pcall(L, 0, 0, 0);
        lua_setallocf(L, watch.original, watch.data);
        if (status != LUA_OK) throw std::bad_alloc();
        // Not seen: the text gets a block of its own and is copied as usual.
        if (watch.block > kProbeSize + 1 && watch.block <= 2 * kProbeSize) header = watch.block - kProbeSize - 1;
        learnt.store(header, std::memory_order_relaxed);
        return header;
    }
    static constexpr size_t kProbeSize = 256;

    lua_State* m_L;
    size_t m_size;
    lua_Alloc m_original = nullptr;
    void* m_originalData = nullptr;
    char* m_block = nullptr;
    size_t m_blockSize = 0;
    char* m_text = nullptr;
    bool m_handedOver = false;
};

bool Enumerate(CBaseApiContext* context, const EnumArguments& args, HvBase::FileCallback& callback) {
    return context->GetDirectoryHelper().EnumFiles(args.folder.c_str(), args.pattern.c_str(), args.count, &callback);
}

}  // namespace

int RVK_EnumFiles(lua_State* L) {
    const FunctionTexts texts = VOR_FUNCTION_TEXTS(RVK_EnumFiles);
    return LuaGuard(L, 2, [&] {
        VOR_LOG_INFO(texts.name, texts.enter);
        EnumArguments args;
        bool haveArgs = ReadEnumArguments(L, args);
        std::unique_ptr<LuaTextInPlace> json;
        bool done = false;
        {
            // The entries go as soon as the text is written, before it becomes Lua's.
            FileCallbackImpl callback;
            CBaseApiContext* context = CBaseApiContext::GetInstance();
            done = haveArgs && Enumerate(context, args, callback);
            if (done) {
                json = std::make_unique<LuaTextInPlace>(L, callback.JsonSize());
                callback.WriteJson(json->Text());
            }
        }
        if (done) {
            lua_pushnumber(L, 0);
            json->Push();
        } else {
            VOR_LOG_ERROR(texts.name, L"EnumFiles failed.");
            lua_pushnumber(L, -1);
            lua_pushnil(L);
        }
        VOR_LOG_INFO(texts.name, texts.leave);
        return 2;
    });
}

int RVK_EnumFilesEx(lua_State* L) {
    const FunctionTexts texts = VOR_FUNCTION_TEXTS(RVK_EnumFilesEx);
    return LuaGuard(L, 1, [&] {
        VOR_LOG_INFO(texts.name, texts.enter);
        EnumArguments args;
        bool haveArgs = ReadEnumArguments(L, args);
        const char* function = TextArgument(L, 4);
        bool done = false;
        CBaseApiContext* context = CBaseApiContext::GetInstance();
        if (haveArgs && function != nullptr) {
            FileCallbackImplEx callback(L, function);
            done = Enumerate(context, args, callback);
        }
        if (!done) VOR_LOG_ERROR(texts.name, L"EnumFilesEx failed.");
        lua_pushnumber(L, done ? 0 : -1);
        VOR_LOG_INFO(texts.name, texts.leave);
        return 1;
    });
}
