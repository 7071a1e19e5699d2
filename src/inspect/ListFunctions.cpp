// The service, user and web-service lists. None takes an argument or a lock.
#include <lua.hpp>

#include "CBaseApiContext.h"
#include "ListCallbacks.h"
#include "LogLine.h"
#include "LuaFrame.h"
#include "LuaFunctions.h"
#include "RowTable.h"

// Gives the script 0 and the service list as JSON text, or -1 and nil when the enumeration fails.
// The callback gathers entries while EnumService runs, so ToJson has to come after it. The number
// stored with each service does not appear in the JSON.
int RVK_EnumService(lua_State* L) {
    const FunctionTexts texts = VOR_FUNCTION_TEXTS(RVK_EnumService);
    return LuaGuard(L, 2, [&] {
        VOR_LOG_INFO(texts.name, texts.enter);
        ServiceCallbackImpl callback;
        CBaseApiContext* context = CBaseApiContext::GetInstance();
        if (context->GetServiceHelper().EnumService(&callback)) {
            std::string json;
            callback.ToJson(json);
            lua_pushnumber(L, 0);
            // The explicit length pushes the whole text; with no services it is an empty JSON
            // array, not nil.
            lua_pushlstring(L, json.data(), json.size());
        } else {
            VOR_LOG_ERROR(texts.name, L"EnumService failed.");
            lua_pushnumber(L, -1);
            lua_pushnil(L);
        }
        VOR_LOG_INFO(texts.name, texts.leave);
        return 2;
    });
}

// Same results as RVK_EnumService, with the user names as JSON objects. The failure branch returns
// early, so the leave line is logged only on success.
int RVK_GetUserList(lua_State* L) {
    const FunctionTexts texts = VOR_FUNCTION_TEXTS(RVK_GetUserList);
    return LuaGuard(L, 2, [&] {
        VOR_LOG_INFO(texts.name, texts.enter);
        HvUserCallbackImpl callback;
        CBaseApiContext* context = CBaseApiContext::GetInstance();
        if (!context->GetUserHelper().EnumUsers(&callback)) {
            VOR_LOG_ERROR(texts.name, L"EnumUsers failed.");
            lua_pushnumber(L, -1);
            lua_pushnil(L);
            return 2;
        }
        std::string json;
        callback.ToJson(json);
        lua_pushnumber(L, 0);
        lua_pushlstring(L, json.data(), json.size());
        VOR_LOG_INFO(texts.name, texts.leave);
        return 2;
    });
}

// Gives the script 0 and a table of rows instead of JSON, or -1 and nil on failure.
int RVK_EnumWebServices(lua_State* L) {
    const FunctionTexts texts = VOR_FUNCTION_TEXTS(RVK_EnumWebServices);
    return LuaGuard(L, 2, [&] {
        VOR_LOG_INFO(texts.name, texts.enter);
        WebServiceCallbackImpl callback;
        CBaseApiContext* context = CBaseApiContext::GetInstance();
        if (!context->GetWebServiceHelper().EnumWebServices(&callback)) {
            VOR_LOG_ERROR(texts.name, L"EnumWebServices failed.");
            lua_pushnumber(L, -1);
            lua_pushnil(L);
            return 2;
        }
        std::vector<WebServiceRecordCopy> rows;
        callback.GetRows(rows);
        lua_pushnumber(L, 0);
        // Seven fields are one number and six texts. The number sits at key 1, between the first
        // text and the rest, so later keys are shifted by one: key 0 reads texts[0], key 2 reads
        // texts[1] and key 6 reads texts[5]. A larger count would read past the array.
        PushRowTable(L, rows, 7, [](lua_State* state, const WebServiceRecordCopy& row, int j) {
            if (j == 1) {
                lua_pushinteger(state, static_cast<lua_Integer>(row.value));  // zero-extended
            } else {
                PushText(state, row.texts[j == 0 ? 0 : j - 1]);
            }
        });
        VOR_LOG_INFO(texts.name, texts.leave);
        return 2;
    });
}
