-- One call of the module as a benchmark runs it: call.lua FUNCTION [ARG ...]. The call must
-- answer 0; anything else stops the script with an error, so a failing run never counts as a
-- fast one. Numbers among the arguments are passed as integers.
local api = require "VorBaseApi"
local name = assert(arg[1], "usage: call.lua FUNCTION [ARG ...]")
local args = {}
for i = 2, #arg do args[#args + 1] = math.tointeger(tonumber(arg[i])) or arg[i] end
local status, result = api[name](table.unpack(args))
if status ~= 0 then error(name .. " answered " .. tostring(status)) end
if os.getenv("BENCH_SHOW") then io.stderr:write(name, ": ", type(result) == "string" and #result or tostring(result), "\n") end
