// The service, user and web-service lists. None takes an argument or a lock.
#include <lua.hpp>

#include "CBaseApiContext.h"
#include "InspectFunctions.h"
#include "ListCallbacks.h"
#include "LogLine.h"
#include "LuaFrame.h"
#include "RowTable.h"

int RVK_EnumService(lua_State* L) {
    const FunctionTexts texts = VOR_FUNCTION_TEXTS(RVK_EnumService);
    const wchar_t* failure = L"EnumService failed.";
    return LuaGuard(L, &texts, LuaFailure{failure, PushFailureValues<2>}, [&] {
        VOR_LOG_INFO(texts.name, texts.enter);
        ServiceCallbackImpl callback;
        CBaseApiContext* context = CBaseApiContext::GetInstance();
        const bool listed = context->GetServiceHelper().EnumService(&callback);
        // an entry lost for want of memory fails the call as any exhausted allocation does
        if (!listed || callback.Failed()) return kFail;
        std::string json;
        callback.ToJson(json);
        const int pushed = PushStatusAndText(L, 0, json);
        VOR_LOG_INFO(texts.name, texts.leave);
        return pushed;
    });
}

int RVK_GetUserList(lua_State* L) {
    const FunctionTexts texts = VOR_FUNCTION_TEXTS(RVK_GetUserList);
    const wchar_t* failure = L"EnumUsers failed.";
    return LuaGuard(L, &texts, LuaFailure{failure, PushFailureValues<2>}, [&] {
        VOR_LOG_INFO(texts.name, texts.enter);
        HvUserCallbackImpl callback;
        CBaseApiContext* context = CBaseApiContext::GetInstance();
        const bool listed = context->GetUserHelper().EnumUsers(&callback);
        if (callback.Failed()) return kFail;
        if (!listed) {
            VOR_LOG_ERROR(texts.name, failure);
            lua_pushnumber(L, -1);
            lua_pushnil(L);
            return 2;
        }
        std::string json;
        callback.ToJson(json);
        const int pushed = PushStatusAndText(L, 0, json);
        VOR_LOG_INFO(texts.name, texts.leave);
        return pushed;
    });
}

int RVK_EnumWebServices(lua_State* L) {
    const FunctionTexts texts = VOR_FUNCTION_TEXTS(RVK_EnumWebServices);
    const wchar_t* failure = L"EnumWebServices failed.";
    return LuaGuard(L, &texts, LuaFailure{failure, PushFailureValues<2>}, [&] {
        VOR_LOG_INFO(texts.name, texts.enter);
        WebServiceCallbackImpl callback;
        CBaseApiContext* context = CBaseApiContext::GetInstance();
        const bool listed = context->GetWebServiceHelper().EnumWebServices(&callback);
        if (callback.Failed()) return kFail;
        if (!listed) {
            VOR_LOG_ERROR(texts.name, failure);
            lua_pushnumber(L, -1);
            lua_pushnil(L);
            return 2;
        }
        std::vector<WebServiceRecordCopy> rows;
        callback.GetRows(rows);
        const int pushed = ProtectedPush(L, [&](lua_State* state) {
            lua_pushnumber(state, 0);
            PushRowTable(state, rows, 7, [](lua_State* s, const WebServiceRecordCopy& row, int j) {
                if (j == 1) {
                    lua_pushinteger(s, static_cast<lua_Integer>(row.value));  // zero-extended
                } else {
                    PushText(s, row.texts[j == 0 ? 0 : j - 1]);
                }
            });
        });
        VOR_LOG_INFO(texts.name, texts.leave);
        return pushed;
    });
}
