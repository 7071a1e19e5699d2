// The file queries: one path in, one answer out, under "VorBaseLock" held shared, so that they
// run alongside each other but never during a change or a save.
#include <lua.hpp>

#include <string>

#include "CBaseApiContext.h"
#include "HvOutputDataImpl.h"
#include "InspectFunctions.h"
#include "LogLine.h"
#include "LuaFrame.h"
#include "StringConvertHelper.h"

namespace {

// RVK_GetFileAuth and RVK_GetFileHash: the bytes of operation 8 for key, unchanged.
int FileInfoQuery(lua_State* L, const FunctionTexts& texts, const char* key) {
    return LuaGuard(L, &texts, LuaFailure{L"GetFileInfo failed.", PushFailureAndEmptyText}, [&] {
        VOR_LOG_INFO(texts.name, texts.enter);
        const char* path = TextArgument(L, 1);
        std::wstring widePath = path != nullptr ? ToWString(path) : std::wstring();
        std::string bytes;
        double status = 0;
        CBaseApiContext* context = CBaseApiContext::GetInstance();
        if (path == nullptr) {
            VOR_LOG_ERROR(texts.name, L"GetFileInfo failed.");
            status = -1;
        } else {
            ExportBuffer::HvOutputDataImpl out;
            {
                HvBase::HvRWLockGuard guard(context->GetLock(), HvBase::LockMode::Shared);
                const bool answered = context->GetFileHelper().GetFileInfo(widePath.c_str(), key, &out);
                // bytes the buffer could not hold are no answer
                if (out.Refused()) return kFail;
                if (answered) {
                    uint32_t size = 0;
                    const void* data = out.GetData(&size);
                    if (data != nullptr) bytes.assign(static_cast<const char*>(data), size);
                } else {
                    VOR_LOG_ERROR(texts.name, L"GetFileInfo failed.");
                    status = -1;
                }
            }
        }
        const int pushed = PushStatusAndText(L, status, bytes);
        VOR_LOG_INFO(texts.name, texts.leave);
        return pushed;
    });
}

// The failure values of the yes-or-no questions: -1 and false.
int PushTestFailure(lua_State* L) {
    lua_pushnumber(L, -1);
    lua_pushboolean(L, 0);
    return 2;
}

// RVK_PathIsDir, RVK_PathIsFile, RVK_IsFileExist: a yes-or-no answer, no failure text.
template <class Ask>
int PathTest(lua_State* L, const FunctionTexts& texts, Ask ask) {
    return LuaGuard(L, &texts, LuaFailure{nullptr, PushTestFailure}, [&] {
        VOR_LOG_INFO(texts.name, texts.enter);
        const char* path = TextArgument(L, 1);
        std::wstring widePath = path != nullptr ? ToWString(path) : std::wstring();
        bool answer = false;
        CBaseApiContext* context = CBaseApiContext::GetInstance();
        if (path != nullptr) {
            HvBase::HvRWLockGuard guard(context->GetLock(), HvBase::LockMode::Shared);
            answer = ask(*context, widePath.c_str());
        }
        lua_pushnumber(L, answer ? 0 : -1);
        lua_pushboolean(L, answer);
        VOR_LOG_INFO(texts.name, texts.leave);
        return 2;
    });
}

// The failure values of RVK_GetFileSize: -1 and the caller's default.
int PushSizeFailure(lua_State* L) {
    lua_pushnumber(L, -1);
    lua_pushnumber(L, static_cast<lua_Number>(IntegerArgument(L, 2)));
    return 2;
}

}  // namespace

int RVK_GetFileAuth(lua_State* L) { return FileInfoQuery(L, VOR_FUNCTION_TEXTS(RVK_GetFileAuth), "auth"); }

int RVK_GetFileHash(lua_State* L) { return FileInfoQuery(L, VOR_FUNCTION_TEXTS(RVK_GetFileHash), "MD5"); }

int RVK_GetFileSize(lua_State* L) {
    const FunctionTexts texts = VOR_FUNCTION_TEXTS(RVK_GetFileSize);
    return LuaGuard(L, &texts, LuaFailure{nullptr, PushSizeFailure}, [&] {
        VOR_LOG_INFO(texts.name, texts.enter);
        const char* path = TextArgument(L, 1);
        std::wstring widePath = path != nullptr ? ToWString(path) : std::wstring();
        int64_t defaultSize = IntegerArgument(L, 2);
        int64_t size = defaultSize;
        double status = 0;
        CBaseApiContext* context = CBaseApiContext::GetInstance();
        if (path == nullptr) {
            status = -1;  // no path to ask about: the default comes back, marked as a failure
        } else {
            HvBase::HvRWLockGuard guard(context->GetLock(), HvBase::LockMode::Shared);
            size = context->GetFileHelper().GetFileSize(widePath.c_str(), defaultSize);
        }
        lua_pushnumber(L, status);
        lua_pushnumber(L, static_cast<lua_Number>(size));
        VOR_LOG_INFO(texts.name, texts.leave);
        return 2;
    });
}

int RVK_PathIsDir(lua_State* L) {
    // Runs while PathTest holds the shared lock, so it must not take the lock itself.
    return PathTest(L, VOR_FUNCTION_TEXTS(RVK_PathIsDir), [](CBaseApiContext& context, const wchar_t* path) {
        return context.GetDirectoryHelper().PathIsDir(path);
    });
}

int RVK_PathIsFile(lua_State* L) {
    return PathTest(L, VOR_FUNCTION_TEXTS(RVK_PathIsFile), [](CBaseApiContext& context, const wchar_t* path) {
        return context.GetFileHelper().PathIsFile(path);
    });
}

int RVK_IsFileExist(lua_State* L) {
    return PathTest(L, VOR_FUNCTION_TEXTS(RVK_IsFileExist), [](CBaseApiContext& context, const wchar_t* path) {
        return context.GetFileHelper().IsFileExist(path);
    });
}
