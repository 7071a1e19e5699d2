#include "ModuleEntry.h"

#include <lua.hpp>

#include <new>
#include <string>

#include "AppFolder.h"
#include "CBaseApiContext.h"
#include "EngineRegistries.h"
#include "HvBaseLoader.h"
#include "LibraryNames.h"
#include "LuaFunctions.h"
#include "OnceCall.h"

namespace {

#define VOR_TABLE_ENTRY(name) {#name, name},
const luaL_Reg kFunctionTable[] = {VOR_LUA_FUNCTIONS(VOR_TABLE_ENTRY){nullptr, nullptr}};
#undef VOR_TABLE_ENTRY

Platform::OnceFlag g_baseLibraryOnce;

}  // namespace

void LoadBaseLibrary() {
    std::wstring path = AppFolder().GetFolder() + VorLibraryNames::kBaseLibrary;
    HvBaseLoader& loader = HvBaseLoader::Instance();
    // A failed load is silent and final; objects may still come through the attach step.
    loader.Load(path.c_str(), 0);
}

void InitBaseLibraryOnce() { Platform::CallOnce(g_baseLibraryOnce, LoadBaseLibrary); }

VOR_MODULE_EXPORT int luaopen_VorBaseApi(lua_State* L) {
    // Before the table is handed out: the first function called builds the context, and with it
    // the registries of engines.
    CBaseApiContext::SetEngineRegistriesMaker(&kEngineRegistriesMaker);
    lua_createtable(L, 0, 0);
    luaL_setfuncs(L, kFunctionTable, 0);
    bool outOfMemory = false;
    try {
        InitBaseLibraryOnce();
    } catch (...) {
        outOfMemory = true;  // the flag stays unset: the next require tries again
    }
    if (outOfMemory) {
        lua_pushliteral(L, "not enough memory");
        return lua_error(L);
    }
    return 1;
}

VOR_MODULE_EXPORT void ToInit() {
    try {
        InitBaseLibraryOnce();
    } catch (...) {
        // ToInit has no way to report; the flag stays unset and the next caller retries.
    }
}

#if defined(_WIN32)
#include <windows.h>

// Every notification is accepted. The detach of a terminating process (reserved set) may come
// after the process has detached the other libraries, the base library perhaps first: the
// exit-time teardown that follows it must then leave them alone.
BOOL WINAPI DllMain(HINSTANCE, DWORD reason, LPVOID reserved) {
    if (reason == DLL_PROCESS_DETACH) Platform::NoteModuleDetach(reserved != nullptr);
    return TRUE;
}
#endif
