-- RVK_EnumFilesEx over a folder with a script function that lets every entry through.
local api = require "VorBaseApi"
local count = 0
function onEntry(name, path, flag)
  count = count + 1
  return 1
end
local status = api.RVK_EnumFilesEx(assert(arg[1], "usage: enumex.lua FOLDER"), "", -1, "onEntry")
if status ~= 0 or count == 0 then error("RVK_EnumFilesEx answered " .. tostring(status) .. " after " .. count .. " entries") end
