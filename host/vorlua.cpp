// vorlua: the bundled Lua 5.3 host. Runs one script file with its arguments; C modules are
// looked up first in the folder of this executable, where the module and its libraries sit.
#include <lua.hpp>

#include <cstdio>
#include <string>

#include "LibraryNames.h"
#include "Platform.h"

namespace {

std::string HostFolder() { return Platform::NarrowPath(Platform::ExecutableFolder().c_str()); }

void PutHostFolderFirst(lua_State* L) {
    lua_getglobal(L, "package");
    lua_getfield(L, -1, "cpath");
    std::string cpath = HostFolder() + "?" VOR_LIB_SUFFIX ";";
    if (const char* old = lua_tostring(L, -1)) cpath += old;
    lua_pop(L, 1);
    lua_pushlstring(L, cpath.data(), cpath.size());
    lua_setfield(L, -2, "cpath");
    lua_pop(L, 1);
}

int Traceback(lua_State* L) {
    const char* message = lua_tostring(L, 1);
    if (message == nullptr) {
        if (luaL_callmeta(L, 1, "__tostring") && lua_type(L, -1) == LUA_TSTRING) return 1;
        message = lua_pushfstring(L, "(error object is a %s value)", luaL_typename(L, 1));
    }
    luaL_traceback(L, L, message, 1);
    return 1;
}

// Runs the script under a protected call; all work that may raise happens in here.
int RunScript(lua_State* L) {
    int argc = static_cast<int>(lua_tointeger(L, 1));
    char** argv = static_cast<char**>(lua_touserdata(L, 2));
    luaL_openlibs(L);
    PutHostFolderFirst(L);

    lua_createtable(L, argc - 1, 1);
    for (int i = 0; i < argc; ++i) {
        lua_pushstring(L, argv[i]);
        lua_rawseti(L, -2, i - 1);  // arg[0] is the script, arg[-1] the host
    }
    lua_setglobal(L, "arg");

    if (luaL_loadfile(L, argv[1]) != LUA_OK) return lua_error(L);
    for (int i = 2; i < argc; ++i) lua_pushstring(L, argv[i]);
    lua_call(L, argc - 2, 0);
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s script.lua [args]\n", argc > 0 ? argv[0] : "vorlua");
        return 2;
    }
    lua_State* L = luaL_newstate();
    if (L == nullptr) {
        std::fprintf(stderr, "vorlua: cannot create the Lua state (not enough memory)\n");
        return 1;
    }
    lua_pushcfunction(L, Traceback);
    lua_pushcfunction(L, RunScript);
    lua_pushinteger(L, argc);
    lua_pushlightuserdata(L, argv);
    int status = lua_pcall(L, 2, 0, 1);
    if (status != LUA_OK) {
        const char* message = lua_tostring(L, -1);
        std::fprintf(stderr, "vorlua: %s\n", message != nullptr ? message : "(error without message)");
    }
    std::fflush(stdout);
    lua_close(L);  // unloads the C modules the script required
    return status == LUA_OK ? 0 : 1;
}
