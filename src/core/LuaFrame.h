// The frame every Lua function of the module shares: no exception ever leaves into the host;
// one that reaches here (exhausted memory) turns into the function's failure values.
#pragma once

#include <lua.hpp>

// Pushes the failure values: the status -1, then nil for each further result.
inline int PushFailure(lua_State* L, int results) {
    lua_pushnumber(L, -1);
    for (int i = 1; i < results; ++i) lua_pushnil(L);
    return results;
}

template <class Body>
int LuaGuard(lua_State* L, int failResults, Body&& body) noexcept {
    int top = lua_gettop(L);
    int pushed = 0;
    bool failed = false;
    try {
        pushed = body();
    } catch (...) {
        failed = true;
    }
    if (!failed) return pushed;
    lua_settop(L, top);
    return PushFailure(L, failResults);
}
