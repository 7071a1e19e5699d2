// The frame every Lua function of the module shares: no exception ever leaves into the host;
// one that reaches here (exhausted memory) turns into the function's failure values.
#pragma once

#include <lua.hpp>

#include <cstdint>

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

// The log texts of one Lua function: its name and its entry and exit texts.
struct FunctionTexts {
    const wchar_t* name;
    const wchar_t* enter;
    const wchar_t* leave;
};

#define VOR_WIDE_NAME(name) L## #name
#define VOR_FUNCTION_TEXTS(name) \
    FunctionTexts { VOR_WIDE_NAME(name), L"Enter " VOR_WIDE_NAME(name) L" ...", L"Leave " VOR_WIDE_NAME(name) L" ..." }

// Reading arguments. A text that is absent or that Lua cannot convert is null; a text is used
// up to its first zero byte.
inline const char* TextArgument(lua_State* L, int index) { return lua_tolstring(L, index, nullptr); }
// An integer argument: 0 when absent or without an exact integer value ("7" counts, 2.5 not).
inline lua_Integer IntegerArgument(lua_State* L, int index) { return lua_tointegerx(L, index, nullptr); }
// The low 32 bits of an integer argument, as a signed number.
inline int32_t Low32Argument(lua_State* L, int index) {
    return static_cast<int32_t>(static_cast<uint32_t>(IntegerArgument(L, index)));
}
// A flag: false only for an absent argument, nil and false.
inline bool FlagArgument(lua_State* L, int index) { return lua_toboolean(L, index) != 0; }
