// The Lua functions of the inspection room, in their order in the module's function table:
// files and folders, listings, connections, hashes, processes, services, users, the results
// file and the saved log, web services.
#pragma once

struct lua_State;

#define VOR_INSPECT_FUNCTIONS(X)                                                                 \
    X(RVK_WriteFile) X(RVK_DeleteFile) X(RVK_SetFileAuth) X(RVK_GetFileAuth) X(RVK_GetFileSize)  \
    X(RVK_PathIsDir) X(RVK_PathIsFile) X(RVK_CopyFile) X(RVK_RemoveDirectory) X(RVK_CopyDir)     \
    X(RVK_EnumFiles) X(RVK_EnumFilesEx) X(RVK_GetTcpInfo) X(RVK_GetUdpInfo) X(RVK_GetFileHash)  \
    X(RVK_IsFileExist) X(RVK_EnumProc) X(RVK_GetFullPathByPid) X(RVK_EnumService)               \
    X(RVK_GetUserList) X(RVK_SaveResult) X(RVK_Save_log) X(RVK_EnumWebServices)

#define VOR_DECLARE_INSPECT_FUNCTION(name) int name(lua_State* L);
VOR_INSPECT_FUNCTIONS(VOR_DECLARE_INSPECT_FUNCTION)
#undef VOR_DECLARE_INSPECT_FUNCTION
