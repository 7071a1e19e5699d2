// The process functions: the process component reports one line per process; each line becomes
// a row of eight fields. No lock is taken.
#include <lua.hpp>

#include <cstdio>

#include "CBaseApiContext.h"
#include "HvProcCallbackImpl.h"
#include "LogLine.h"
#include "LuaFrame.h"
#include "LuaFunctions.h"
#include "RowTable.h"

int RVK_EnumProc(lua_State* L) {
    const FunctionTexts texts = VOR_FUNCTION_TEXTS(RVK_EnumProc);
    return LuaGuard(L, 2, [&] {
        VOR_LOG_INFO(texts.name, texts.enter);
        // Without an argument the host name is wanted; an argument of 0 turns it off, and field 5
        // then reads "localhost".
        bool wantHostName = lua_gettop(L) > 0 ? static_cast<uint32_t>(IntegerArgument(L, 1)) != 0 : true;
        HvProcCallbackImpl callback;
        CBaseApiContext* context = CBaseApiContext::GetInstance();
        if (!context->GetProcessHelper().EnumProcess(&callback)) {
            VOR_LOG_ERROR(texts.name, L"EmumProcess failed.");
            lua_pushnumber(L, -1);
            lua_pushnil(L);
            return 2;
        }
        std::printf("procCallbackImpl.GetProcessInfo\n");
        std::vector<ProcessRecord> records;
        // Has to follow EnumProcess, which supplies the lines. The path in field 7 is looked up
        // here, one process at a time, and stays empty where the lookup fails.
        callback.GetProcessInfo(&records, wantHostName);
        std::printf("Fill process table\n");
        lua_pushnumber(L, 0);
        // The count 8 is the size of ProcessRecord::fields, so key j is simply field j.
        PushRowTable(L, records, 8, [](lua_State* state, const ProcessRecord& record, int j) {
            PushText(state, record.fields[j]);
        });
        VOR_LOG_INFO(texts.name, texts.leave);
        std::printf("Leave RVK_EnumProc ...\n");
        return 2;
    });
}

// Needs no enumeration: the callback object serves only for its lookup method. A failed lookup
// gives -1 and an empty string, not nil, because path is left unchanged.
int RVK_GetFullPathByPid(lua_State* L) {
    const FunctionTexts texts = VOR_FUNCTION_TEXTS(RVK_GetFullPathByPid);
    return LuaGuard(L, 2, [&] {
        VOR_LOG_INFO(texts.name, texts.enter);
        // A missing argument is treated as process id 0.
        int32_t pid = lua_gettop(L) > 0 ? Low32Argument(L, 1) : 0;
        HvProcCallbackImpl callback;
        std::string path;
        bool found = callback.GetFullPathByPid(pid, &path);
        lua_pushnumber(L, found ? 0 : -1);
        lua_pushlstring(L, path.data(), path.size());
        VOR_LOG_INFO(texts.name, texts.leave);
        return 2;
    });
}
