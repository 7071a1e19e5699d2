-- Many calls of one cheap function, for what each call's records cost: repeat.lua COUNT
-- FUNCTION [ARG ...]. Every call must answer 0, so a failing run never counts as a fast one.
local api = require "VorBaseApi"
local count = assert(math.tointeger(tonumber(arg[1])), "usage: repeat.lua COUNT FUNCTION [ARG ...]")
local name = assert(arg[2], "usage: repeat.lua COUNT FUNCTION [ARG ...]")
local fn = api[name]
local args = {}
for i = 3, #arg do args[#args + 1] = arg[i] end
for _ = 1, count do
  local status = fn(table.unpack(args))
  if status ~= 0 then error(name .. " answered " .. tostring(status)) end
end
