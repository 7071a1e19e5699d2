// The file enumerations: the directory component reports every entry to a callback of ours,
// which either collects it for the file list JSON or asks the script's function about it.
// Neither takes a lock, so the script's function may call the module's other functions.
#include <lua.hpp>

#include <memory>
#include <string>

#include "CBaseApiContext.h"
#include "FileCallbackImpl.h"
#include "FileCallbackImplEx.h"
#include "InspectFunctions.h"
#include "LogLine.h"
#include "LuaFrame.h"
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

// The file list JSON handed to Lua through a buffer of Lua's own, sized once and written in
// place; the entries go before the text becomes a string, so that the collected paths, the
// buffer and the string are never held all three at once.
struct JsonHandoff {
    std::unique_ptr<FileCallbackImpl>* callback;
    size_t size;
    bool written;
};

// Writes the text and frees the entries; false when the text could not be written whole.
bool WriteAndFree(JsonHandoff& handoff, char* text) noexcept {
    try {
        (*handoff.callback)->WriteJson(text);
        handoff.callback->reset();
        return true;
    } catch (...) {
        return false;
    }
}

// Run as a protected call: a refused allocation of Lua's raises an error, which must find no
// C++ object alive on its way out (only plain data lives in this frame). Leaves the text, or
// nothing when it could not be written.
int PushJsonText(lua_State* L) {
    auto* handoff = static_cast<JsonHandoff*>(lua_touserdata(L, 1));
    luaL_Buffer buffer;
    char* text = luaL_buffinitsize(L, &buffer, handoff->size);
    handoff->written = WriteAndFree(*handoff, text);
    if (!handoff->written) return 0;
    luaL_pushresultsize(&buffer, handoff->size);
    return 1;
}

// Pushes the file list JSON of callback (which is gone afterwards); false, with nothing
// pushed, when it could not be made.
bool PushJson(lua_State* L, std::unique_ptr<FileCallbackImpl>& callback) {
    const int top = lua_gettop(L);
    JsonHandoff handoff{&callback, 0, false};
    try {
        handoff.size = callback->JsonSize();
    } catch (...) {
        return false;
    }
    lua_pushcfunction(L, PushJsonText);
    lua_pushlightuserdata(L, &handoff);
    if (lua_pcall(L, 1, 1, 0) == LUA_OK && handoff.written) return true;
    lua_settop(L, top);
    return false;
}

bool Enumerate(CBaseApiContext* context, const EnumArguments& args, HvBase::FileCallback& callback) {
    return context->GetDirectoryHelper().EnumFiles(args.folder.c_str(), args.pattern.c_str(), args.count, &callback);
}

}  // namespace

int RVK_EnumFiles(lua_State* L) {
    const FunctionTexts texts = VOR_FUNCTION_TEXTS(RVK_EnumFiles);
    return LuaGuard(L, &texts, LuaFailure{L"EnumFiles failed.", PushFailureValues<2>}, [&] {
        VOR_LOG_INFO(texts.name, texts.enter);
        EnumArguments args;
        bool haveArgs = ReadEnumArguments(L, args);
        auto callback = std::make_unique<FileCallbackImpl>();
        CBaseApiContext* context = CBaseApiContext::GetInstance();
        // A list that lost an entry for want of memory is answered as a failure.
        if (haveArgs && Enumerate(context, args, *callback) && !callback->Failed() && PushJson(L, callback)) {
            lua_pushnumber(L, 0);
            lua_insert(L, -2);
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
    return LuaGuard(L, &texts, LuaFailure{L"EnumFilesEx failed.", PushFailureValues<1>}, [&] {
        VOR_LOG_INFO(texts.name, texts.enter);
        EnumArguments args;
        bool haveArgs = ReadEnumArguments(L, args);
        const char* function = TextArgument(L, 4);
        bool done = false;
        CBaseApiContext* context = CBaseApiContext::GetInstance();
        if (haveArgs && function != nullptr) {
            FileCallbackImplEx callback(L, function);
            done = Enumerate(context, args, callback) && !callback.Failed();
        }
        if (!done) VOR_LOG_ERROR(texts.name, L"EnumFilesEx failed.");
        lua_pushnumber(L, done ? 0 : -1);
        VOR_LOG_INFO(texts.name, texts.leave);
        return 1;
    });
}
