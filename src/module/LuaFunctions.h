// The 31 Lua functions of the module, in the order of the function table.
#pragma once

struct lua_State;

#define VOR_LUA_FUNCTIONS(X)                                                                     \
    X(RVK_WriteFile) X(RVK_DeleteFile) X(RVK_SetFileAuth) X(RVK_GetFileAuth) X(RVK_GetFileSize)  \
    X(RVK_PathIsDir) X(RVK_PathIsFile) X(RVK_CopyFile) X(RVK_RemoveDirectory) X(RVK_CopyDir)     \
    X(RVK_EnumFiles) X(RVK_EnumFilesEx) X(RVK_GetTcpInfo) X(RVK_GetUdpInfo) X(RVK_GetFileHash)  \
    X(RVK_IsFileExist) X(RVK_EnumProc) X(RVK_GetFullPathByPid) X(RVK_EnumService)               \
    X(RVK_GetUserList) X(RVK_SaveResult) X(RVK_Save_log) X(RVK_EnumWebServices)                  \
    X(RVK_PYRScanFile) X(RVK_PYRSetConfig) X(RVK_PYRCreateEnginObj) X(RVK_PYRReleaseEnginObj)    \
    X(RVK_CloudScanFile) X(RVK_CloudScanFiles) X(RVK_CreateCloudEnginObj)                        \
    X(RVK_ReleaseCloudEnginObj)

#define VOR_DECLARE_LUA_FUNCTION(name) int name(lua_State* L);
VOR_LUA_FUNCTIONS(VOR_DECLARE_LUA_FUNCTION)
#undef VOR_DECLARE_LUA_FUNCTION
