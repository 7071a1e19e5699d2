// The Lua functions of the cloud scan: create an engine, scan one path or a JSON list of paths
// with it, give it back. Each makes one call on the context's CloudScanHelper, which takes
// "CloudScanHelperLock" where it is needed.
#include <lua.hpp>

#include <cstdint>
#include <string>

#include "CBaseApiContext.h"
#include "CloudScanHelper.h"
#include "EngineRegistries.h"
#include "LogLine.h"
#include "LuaFrame.h"
#include "ScanFunctions.h"

namespace {

CloudScanHelper& CloudEngines() { return CBaseApiContext::GetInstance()->GetEngineRegistries()->cloud; }

using ScanCall = bool (CloudScanHelper::*)(int64_t, const char*, int, std::string*);

// RVK_CloudScanFile and RVK_CloudScanFiles: with fewer than two arguments they answer at once,
// without the exit text and without asking for the context.
int CloudScan(lua_State* L, const FunctionTexts& texts, ScanCall call) {
    return LuaGuard(L, &texts, LuaFailure{nullptr, PushFailureValues<2>}, [&] {
        VOR_LOG_INFO(texts.name, texts.enter);
        int count = lua_gettop(L);
        if (count < 2) return PushFailure(L, 2);
        int64_t handle = IntegerArgument(L, 1);
        const char* text = TextArgument(L, 2);
        int32_t option = count >= 3 ? Low32Argument(L, 3) : 0;
        std::string json;
        CloudScanHelper& helper = CloudEngines();
        bool ok = text != nullptr && (helper.*call)(handle, text, option, &json);
        if (!ok) return kFail;
        const int pushed = PushStatusAndText(L, 0, json);
        VOR_LOG_INFO(texts.name, texts.leave);
        return pushed;
    });
}

}  // namespace

int RVK_CloudScanFile(lua_State* L) {
    return CloudScan(L, VOR_FUNCTION_TEXTS(RVK_CloudScanFile), &CloudScanHelper::ScanFile);
}

int RVK_CloudScanFiles(lua_State* L) {
    return CloudScan(L, VOR_FUNCTION_TEXTS(RVK_CloudScanFiles), &CloudScanHelper::ScanFiles);
}

int RVK_CreateCloudEnginObj(lua_State* L) {
    const FunctionTexts texts = VOR_FUNCTION_TEXTS(RVK_CreateCloudEnginObj);
    return LuaGuard(L, &texts, LuaFailure{nullptr, PushFailureValues<2>}, [&] {
        VOR_LOG_INFO(texts.name, texts.enter);
        int32_t mode = lua_gettop(L) >= 1 ? Low32Argument(L, 1) : 0;
        int64_t handle = CloudEngines().CreateCloudEngine(mode);
        if (handle > 0) {
            lua_pushnumber(L, 0);
            lua_pushinteger(L, static_cast<lua_Integer>(handle));
        } else {
            PushFailure(L, 2);
        }
        VOR_LOG_INFO(texts.name, texts.leave);
        return 2;
    });
}

int RVK_ReleaseCloudEnginObj(lua_State* L) {
    const FunctionTexts texts = VOR_FUNCTION_TEXTS(RVK_ReleaseCloudEnginObj);
    return LuaGuard(L, &texts, LuaFailure{nullptr, PushFailureValues<1>}, [&] {
        VOR_LOG_INFO(texts.name, texts.enter);
        int64_t handle = lua_gettop(L) >= 1 ? IntegerArgument(L, 1) : 0;
        bool ok = CloudEngines().ReleaseCloudEngine(handle);
        lua_pushnumber(L, ok ? 0 : -1);
        VOR_LOG_INFO(texts.name, texts.leave);
        return 1;
    });
}
