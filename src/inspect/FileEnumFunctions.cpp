// The file enumerations: the directory component reports every entry to a callback of ours,
// which either collects it for the file list JSON or asks the script's function about it.
// Neither takes a lock, so the script's function may call the module's other functions.
#include <lua.hpp>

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
        std::string json;
        bool done = false;
        {
            // The entries go as soon as the text is written: the text is copied into Lua, and
            // the entries, the text and its copy would otherwise be held at once.
            FileCallbackImpl callback;
            CBaseApiContext* context = CBaseApiContext::GetInstance();
            done = haveArgs && Enumerate(context, args, callback);
            if (done) callback.ToJson(json);
        }
        if (done) {
            lua_pushnumber(L, 0);
            lua_pushlstring(L, json.data(), json.size());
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
