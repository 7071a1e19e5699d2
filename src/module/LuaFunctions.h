// The 31 Lua functions of the module, in the order of the function table: those of the
// inspection room, then those of the scan room, each room declaring its own.
#pragma once

#include "InspectFunctions.h"
#include "ScanFunctions.h"

#define VOR_LUA_FUNCTIONS(X) VOR_INSPECT_FUNCTIONS(X) VOR_SCAN_FUNCTIONS(X)
