// The Lua functions of the scan room, in their order in the module's function table: the local
// engine, then the cloud engine.
#pragma once

struct lua_State;

#define VOR_SCAN_FUNCTIONS(X)                                                                    \
    X(RVK_PYRScanFile) X(RVK_PYRSetConfig) X(RVK_PYRCreateEnginObj) X(RVK_PYRReleaseEnginObj)    \
    X(RVK_CloudScanFile) X(RVK_CloudScanFiles) X(RVK_CreateCloudEnginObj)                        \
    X(RVK_ReleaseCloudEnginObj)

#define VOR_DECLARE_SCAN_FUNCTION(name) int name(lua_State* L);
VOR_SCAN_FUNCTIONS(VOR_DECLARE_SCAN_FUNCTION)
#undef VOR_DECLARE_SCAN_FUNCTION
