// The frame every Lua function of the module shares: no exception ever leaves into the host,
// and no Lua error jumps over a live C++ object. An exception that reaches the frame (exhausted
// memory) turns into the function's failure values, logged as its failures are; a Lua error
// of a push (exhausted memory again) is raised once the function's C++ objects are gone.
#pragma once

#include <lua.hpp>

#include <cstdint>
#include <new>
#include <string>

#include "LogLine.h"

// Pushes the failure values: the status -1, then nil for each further result. Pushes no text
// and no table, so it never raises a Lua error.
inline int PushFailure(lua_State* L, int results) {
    lua_pushnumber(L, -1);
    for (int i = 1; i < results; ++i) lua_pushnil(L);
    return results;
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

// How a function fails: the text it logs at the error level (null for a function that has
// none) and its failure values. push must raise no error other than a Lua memory error and
// answers the number of values pushed.
struct LuaFailure {
    const wchar_t* text;
    int (*push)(lua_State* L);
};

template <int Results>
int PushFailureValues(lua_State* L) {
    return PushFailure(L, Results);
}

// A body's answer when a protected push failed: the error is on top of the stack.
constexpr int kRaiseError = -1;
// A body's answer when its call failed: the frame logs the failure and exit texts and answers
// the failure values, as for an exception.
constexpr int kFail = -2;

namespace LuaFrameDetail {

template <class Push>
int RunPush(lua_State* L) {
    auto* push = static_cast<Push*>(lua_touserdata(L, 1));
    lua_settop(L, 0);
    (*push)(L);
    return lua_gettop(L);
}

// The failure and exit texts, each a record of its own; a record that cannot be made is dropped.
inline void LogFailure(const FunctionTexts* texts, const wchar_t* failure) noexcept {
    if (texts == nullptr) return;
    try {
        if (failure != nullptr) VOR_LOG_ERROR(texts->name, failure);
    } catch (...) {
    }
    try {
        VOR_LOG_INFO(texts->name, texts->leave);
    } catch (...) {
    }
}

}  // namespace LuaFrameDetail

// Runs push(L), which only pushes values and owns no C++ object with a destructor, in a
// protected call: a Lua error that a push raises (exhausted memory) comes back here instead of
// jumping over the caller's C++ objects. Answers the number of values pushed, or kRaiseError
// with the error on top of the stack; a body hands that answer on, and the frame raises the
// error once the body has returned.
template <class Push>
int ProtectedPush(lua_State* L, Push push) noexcept {
    const int top = lua_gettop(L);
    lua_pushcfunction(L, &LuaFrameDetail::RunPush<Push>);
    lua_pushlightuserdata(L, &push);
    if (lua_pcall(L, 1, LUA_MULTRET, 0) != LUA_OK) return kRaiseError;
    return lua_gettop(L) - top;
}

// The usual answer of a function with a text result: the status, then the text.
inline int PushStatusAndText(lua_State* L, lua_Number status, const std::string& text) noexcept {
    return ProtectedPush(L, [&](lua_State* state) {
        lua_pushnumber(state, status);
        lua_pushlstring(state, text.data(), text.size());
    });
}

// The failure values of a function whose result is a text: -1 and the empty text.
inline int PushFailureAndEmptyText(lua_State* L) {
    lua_pushnumber(L, -1);
    lua_pushlstring(L, "", 0);
    return 2;
}

// Runs body, which answers the number of values it pushed (or what ProtectedPush answered).
// texts is null for a function that logs nothing. On an exception the stack is set back, the
// failure text and the exit text are logged and the failure values answered.
template <class Body>
int LuaGuard(lua_State* L, const FunctionTexts* texts, const LuaFailure& failure, Body&& body) {
    const int top = lua_gettop(L);
    int pushed = kFail;
    try {
        pushed = body();
    } catch (...) {
        pushed = kFail;
    }
    // Nothing with a destructor is left between here and the caller.
    if (pushed == kRaiseError) return lua_error(L);
    if (pushed >= 0) return pushed;
    lua_settop(L, top);
    LuaFrameDetail::LogFailure(texts, failure.text);
    return failure.push(L);
}

// Reading arguments. A text that is absent or that Lua cannot convert is null; a text is used
// up to its first zero byte. A number becomes its text in place, as lua_tolstring does, but in
// a protected call: when there is no memory for it, std::bad_alloc is thrown instead of a Lua
// error raised.
namespace LuaFrameDetail {
inline int NumberToText(lua_State* L) {
    lua_tolstring(L, 1, nullptr);
    return 1;
}
}  // namespace LuaFrameDetail

inline const char* TextArgument(lua_State* L, int index) {
    if (lua_type(L, index) == LUA_TNUMBER) {
        index = lua_absindex(L, index);
        lua_pushcfunction(L, LuaFrameDetail::NumberToText);
        lua_pushvalue(L, index);
        if (lua_pcall(L, 1, 1, 0) != LUA_OK) {
            lua_pop(L, 1);
            throw std::bad_alloc();
        }
        lua_replace(L, index);
    }
    return lua_tolstring(L, index, nullptr);
}
// An integer argument: 0 when absent or without an exact integer value ("7" counts, 2.5 not).
inline lua_Integer IntegerArgument(lua_State* L, int index) { return lua_tointegerx(L, index, nullptr); }
// The low 32 bits of an integer argument, as a signed number.
inline int32_t Low32Argument(lua_State* L, int index) {
    return static_cast<int32_t>(static_cast<uint32_t>(IntegerArgument(L, index)));
}
// A flag: false only for an absent argument, nil and false.
inline bool FlagArgument(lua_State* L, int index) { return lua_toboolean(L, index) != 0; }
