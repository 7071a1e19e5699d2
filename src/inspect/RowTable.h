// The row tables handed to scripts: rows under keys 1..n, fields under keys 0..k-1, keys pushed
// as whole floats (so they land as integer keys), texts up to their first zero byte.
#pragma once

#include <lua.hpp>

#include <string>
#include <vector>

template <class Record, class PushField>
void PushRowTable(lua_State* L, const std::vector<Record>& records, int fieldCount, PushField pushField) {
    lua_createtable(L, 0, 0);
    for (size_t i = 0; i < records.size(); ++i) {
        lua_pushnumber(L, static_cast<lua_Number>(i + 1));
        lua_createtable(L, 0, 0);
        for (int j = 0; j < fieldCount; ++j) {
            lua_pushnumber(L, j);
            pushField(L, records[i], j);
            lua_settable(L, -3);
        }
        lua_settable(L, -3);
    }
}

inline void PushText(lua_State* L, const std::string& text) { lua_pushstring(L, text.c_str()); }
