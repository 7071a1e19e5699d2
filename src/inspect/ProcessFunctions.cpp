// The process functions: the process component reports one line per process; each line becomes
// a row of eight fields. No lock is taken.
#include <lua.hpp>

#include <cstdio>

#include "CBaseApiContext.h"
#include "HvProcCallbackImpl.h"
#include "InspectFunctions.h"
#include "LogLine.h"
#include "LuaFrame.h"
#include "RowTable.h"

int RVK_EnumProc(lua_State* L) {
    const FunctionTexts texts = VOR_FUNCTION_TEXTS(RVK_EnumProc);
    const wchar_t* failure = L"EmumProcess failed.";
    return LuaGuard(L, &texts, LuaFailure{failure, PushFailureValues<2>}, [&] {
        VOR_LOG_INFO(texts.name, texts.enter);
        bool wantHostName = lua_gettop(L) > 0 ? static_cast<uint32_t>(IntegerArgument(L, 1)) != 0 : true;
        HvProcCallbackImpl callback;
        CBaseApiContext* context = CBaseApiContext::GetInstance();
        const bool listed = context->GetProcessHelper().EnumProcess(&callback);
        // a line lost for want of memory fails the call as any exhausted allocation does
        if (callback.Failed()) return kFail;
        if (!listed) {
            VOR_LOG_ERROR(texts.name, failure);
            lua_pushnumber(L, -1);
            lua_pushnil(L);
            return 2;
        }
        std::printf("procCallbackImpl.GetProcessInfo\n");
        std::vector<ProcessRecord> records;
        callback.GetProcessInfo(&records, wantHostName);
        std::printf("Fill process table\n");
        const int pushed = ProtectedPush(L, [&](lua_State* state) {
            lua_pushnumber(state, 0);
            PushRowTable(state, records, 8, [](lua_State* s, const ProcessRecord& record, int j) {
                PushText(s, record.fields[j]);
            });
        });
        VOR_LOG_INFO(texts.name, texts.leave);
        std::printf("Leave RVK_EnumProc ...\n");
        return pushed;
    });
}

int RVK_GetFullPathByPid(lua_State* L) {
    const FunctionTexts texts = VOR_FUNCTION_TEXTS(RVK_GetFullPathByPid);
    // Failure: -1 and the empty path, as for a process that is not found.
    return LuaGuard(L, &texts, LuaFailure{nullptr, PushFailureAndEmptyText}, [&] {
        VOR_LOG_INFO(texts.name, texts.enter);
        int32_t pid = lua_gettop(L) > 0 ? Low32Argument(L, 1) : 0;
        HvProcCallbackImpl callback;
        std::string path;
        bool found = callback.GetFullPathByPid(pid, &path);
        const int pushed = PushStatusAndText(L, found ? 0 : -1, path);
        VOR_LOG_INFO(texts.name, texts.leave);
        return pushed;
    });
}
