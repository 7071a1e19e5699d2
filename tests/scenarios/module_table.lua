-- No base library anywhere: the module still loads silently and hands out all 31 functions.
local check = require "check"
local ctl = require "hvfakectl"

local expected = {
  "RVK_WriteFile", "RVK_DeleteFile", "RVK_SetFileAuth", "RVK_GetFileAuth", "RVK_GetFileSize",
  "RVK_PathIsDir", "RVK_PathIsFile", "RVK_CopyFile", "RVK_RemoveDirectory", "RVK_CopyDir",
  "RVK_EnumFiles", "RVK_EnumFilesEx", "RVK_GetTcpInfo", "RVK_GetUdpInfo", "RVK_GetFileHash",
  "RVK_IsFileExist", "RVK_EnumProc", "RVK_GetFullPathByPid", "RVK_EnumService",
  "RVK_GetUserList", "RVK_SaveResult", "RVK_Save_log", "RVK_EnumWebServices",
  "RVK_PYRScanFile", "RVK_PYRSetConfig", "RVK_PYRCreateEnginObj", "RVK_PYRReleaseEnginObj",
  "RVK_CloudScanFile", "RVK_CloudScanFiles", "RVK_CreateCloudEnginObj", "RVK_ReleaseCloudEnginObj",
}

local api = require "VorBaseApi"
check.eq(type(api), "table", "module value")
check.eq(getmetatable(api), nil, "metatable of the module table")
check.eq(rawget(_G, "VorBaseApi"), nil, "global set by the module")

local names = {}
for name, value in pairs(api) do
  check.eq(type(value), "function", "type of " .. tostring(name))
  names[#names + 1] = name
end
table.sort(names)
local sorted = {}
for i, name in ipairs(expected) do sorted[i] = name end
table.sort(sorted)
check.list(names, sorted, "function names")

-- No base library was found, and none got loaded behind the script's back.
check.eq(ctl.loaded(), false, "base library loaded")
check.eq(ctl.calls(), nil, "record of a double")

-- Every function answers with a number status first, and never raises (the engine creation
-- prints that it found no engine library).
for _, name in ipairs(expected) do
  local ok, status = pcall(api[name])
  check.truthy(ok, name .. " raised " .. tostring(status))
  check.eq(math.type(status), "float", "status type of " .. name)
end
check.done()
