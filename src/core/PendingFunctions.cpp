// Lua functions that are not built yet: each answers its failure values (status -1, and nil
// where the function has a second result), so that scripts see an ordinary failure.
#include <lua.hpp>

#include "LuaFunctions.h"

namespace {

int FailOne(lua_State* L) {
    lua_pushnumber(L, -1);
    return 1;
}

int FailTwo(lua_State* L) {
    lua_pushnumber(L, -1);
    lua_pushnil(L);
    return 2;
}

}  // namespace

#define VOR_PENDING_ONE(name) int name(lua_State* L) { return FailOne(L); }
#define VOR_PENDING_TWO(name) int name(lua_State* L) { return FailTwo(L); }

VOR_PENDING_TWO(RVK_WriteFile)
VOR_PENDING_ONE(RVK_DeleteFile)
VOR_PENDING_ONE(RVK_SetFileAuth)
VOR_PENDING_TWO(RVK_GetFileAuth)
VOR_PENDING_TWO(RVK_GetFileSize)
VOR_PENDING_TWO(RVK_PathIsDir)
VOR_PENDING_TWO(RVK_PathIsFile)
VOR_PENDING_ONE(RVK_CopyFile)
VOR_PENDING_ONE(RVK_RemoveDirectory)
VOR_PENDING_ONE(RVK_CopyDir)
VOR_PENDING_TWO(RVK_EnumFiles)
VOR_PENDING_ONE(RVK_EnumFilesEx)
VOR_PENDING_TWO(RVK_GetTcpInfo)
VOR_PENDING_TWO(RVK_GetUdpInfo)
VOR_PENDING_TWO(RVK_GetFileHash)
VOR_PENDING_TWO(RVK_IsFileExist)
VOR_PENDING_TWO(RVK_EnumProc)
VOR_PENDING_TWO(RVK_GetFullPathByPid)
VOR_PENDING_TWO(RVK_EnumService)
VOR_PENDING_TWO(RVK_GetUserList)
VOR_PENDING_ONE(RVK_SaveResult)
VOR_PENDING_ONE(RVK_Save_log)
VOR_PENDING_TWO(RVK_EnumWebServices)
VOR_PENDING_TWO(RVK_PYRScanFile)
VOR_PENDING_ONE(RVK_PYRSetConfig)
VOR_PENDING_TWO(RVK_PYRCreateEnginObj)
VOR_PENDING_ONE(RVK_PYRReleaseEnginObj)
VOR_PENDING_TWO(RVK_CloudScanFile)
VOR_PENDING_TWO(RVK_CloudScanFiles)
VOR_PENDING_TWO(RVK_CreateCloudEnginObj)
VOR_PENDING_ONE(RVK_ReleaseCloudEnginObj)
