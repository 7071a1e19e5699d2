// The module's two exports and the one-time loading of the base library behind them.
#pragma once

struct lua_State;

#if defined(_WIN32)
#define VOR_MODULE_EXPORT extern "C" __declspec(dllexport)
#else
#define VOR_MODULE_EXPORT extern "C" __attribute__((visibility("default")))
#endif

VOR_MODULE_EXPORT int luaopen_VorBaseApi(lua_State* L);
VOR_MODULE_EXPORT void ToInit();

// Runs LoadBaseLibrary once for the process; an exception leaves the flag unset and passes on.
void InitBaseLibraryOnce();
void LoadBaseLibrary();
