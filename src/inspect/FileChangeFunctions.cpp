// The file and folder changes: each hands its arguments to one operation of the file or
// directory object while holding "VorBaseLock" exclusively, and reports the outcome as a status.
#include <lua.hpp>

#include <string>

#include "CBaseApiContext.h"
#include "InspectFunctions.h"
#include "LogLine.h"
#include "LuaFrame.h"
#include "StringConvertHelper.h"

namespace {

// The common frame. read converts the arguments (false when a text is missing: the operation
// is then not called); change makes the call under the lock. Answers the status.
template <class Read, class Change>
double ChangeFrame(const FunctionTexts& texts, const wchar_t* failure, Read read, Change change) {
    bool done = false;
    bool readable = read();
    CBaseApiContext* context = CBaseApiContext::GetInstance();
    if (readable) {
        HvBase::HvRWLockGuard guard(context->GetLock(), HvBase::LockMode::Exclusive);
        done = change(*context);
        if (!done) VOR_LOG_ERROR(texts.name, failure);
    } else {
        VOR_LOG_ERROR(texts.name, failure);
    }
    return done ? 0 : -1;
}

// A function with one status result. It pushes numbers only, so raises no Lua error.
template <class Read, class Change>
int StatusChange(lua_State* L, const FunctionTexts& texts, const wchar_t* failure, Read read, Change change) {
    return LuaGuard(L, &texts, LuaFailure{failure, PushFailureValues<1>}, [&] {
        VOR_LOG_INFO(texts.name, texts.enter);
        lua_pushnumber(L, ChangeFrame(texts, failure, read, change));
        VOR_LOG_INFO(texts.name, texts.leave);
        return 1;
    });
}

// Reads a text argument into its wide form; false when there is no text.
bool WideArgument(lua_State* L, int index, std::wstring& wide) {
    const char* text = TextArgument(L, index);
    if (text == nullptr) return false;
    wide = ToWString(text);
    return true;
}

// The failure values of RVK_WriteFile: -1, and 0 bytes written.
int PushWriteFailure(lua_State* L) {
    lua_pushnumber(L, -1);
    lua_pushnumber(L, 0);
    return 2;
}

}  // namespace

int RVK_WriteFile(lua_State* L) {
    const FunctionTexts texts = VOR_FUNCTION_TEXTS(RVK_WriteFile);
    const wchar_t* failure = L"WriteFile failed.";
    return LuaGuard(L, &texts, LuaFailure{failure, PushWriteFailure}, [&] {
        VOR_LOG_INFO(texts.name, texts.enter);
        std::wstring path;
        std::string data;
        int32_t size = 0;
        bool flag = false;
        auto read = [&] {
            bool havePath = WideArgument(L, 1, path);
            const char* text = TextArgument(L, 2);
            if (text != nullptr) data = text;
            size = Low32Argument(L, 3);
            flag = FlagArgument(L, 4);
            // The script's own bytes are written: a size outside them is refused.
            return havePath && text != nullptr && size >= 0 && static_cast<size_t>(size) <= data.size();
        };
        double status = ChangeFrame(texts, failure, read, [&](CBaseApiContext& context) {
            const HvBase::WriteMode mode = flag ? HvBase::WriteMode::Replace : HvBase::WriteMode::Append;
            return context.GetFileHelper().WriteFile(path.c_str(), data.data(), static_cast<uint32_t>(size), mode);
        });
        lua_pushnumber(L, status);
        lua_pushnumber(L, status == 0 ? size : 0);
        VOR_LOG_INFO(texts.name, texts.leave);
        return 2;
    });
}

int RVK_DeleteFile(lua_State* L) {
    std::wstring path;
    return StatusChange(
        L, VOR_FUNCTION_TEXTS(RVK_DeleteFile), L"DeleteFile failed.", [&] { return WideArgument(L, 1, path); },
        [&](CBaseApiContext& context) { return context.GetFileHelper().DeleteFile(path.c_str()); });
}

int RVK_SetFileAuth(lua_State* L) {
    std::wstring path, value;
    return StatusChange(
        L, VOR_FUNCTION_TEXTS(RVK_SetFileAuth), L"SetFileInfo failed.",
        [&] { return WideArgument(L, 1, path) && WideArgument(L, 2, value); },
        [&](CBaseApiContext& context) {
            return context.GetFileHelper().SetFileInfo(path.c_str(), "auth", value.c_str(),
                                                       static_cast<uint32_t>(value.size()));
        });
}

int RVK_CopyFile(lua_State* L) {
    std::wstring source, destination;
    bool flag = false;
    return StatusChange(
        L, VOR_FUNCTION_TEXTS(RVK_CopyFile), L"CopyFile failed.",
        [&] {
            flag = FlagArgument(L, 3);
            return WideArgument(L, 1, source) && WideArgument(L, 2, destination);
        },
        [&](CBaseApiContext& context) {
            return context.GetFileHelper().CopyFile(source.c_str(), destination.c_str(), flag);
        });
}

int RVK_RemoveDirectory(lua_State* L) {
    std::wstring path;
    return StatusChange(
        L, VOR_FUNCTION_TEXTS(RVK_RemoveDirectory), L"RemoveDirectory failed.",
        [&] { return WideArgument(L, 1, path); },
        [&](CBaseApiContext& context) {
            return context.GetDirectoryHelper().RemoveDirectory(path.c_str(), HvBase::RemoveMode::WithContent);
        });
}

int RVK_CopyDir(lua_State* L) {
    std::wstring source, destination;
    bool flag = false;
    return StatusChange(
        L, VOR_FUNCTION_TEXTS(RVK_CopyDir), L"CopyDirectory failed.",
        [&] {
            flag = FlagArgument(L, 3);
            return WideArgument(L, 1, source) && WideArgument(L, 2, destination);
        },
        [&](CBaseApiContext& context) {
            return context.GetDirectoryHelper().CopyDirectory(source.c_str(), destination.c_str(), flag);
        });
}
