-- Every function of the module table has its own entry in docs/api.md, and the reference
-- names no function that the table lacks.
-- Usage: vorlua api_reference_test.lua <docs/api.md>
local api = require "VorBaseApi"
local file = assert(io.open(arg[1], "rb"))
local text = file:read("a")
file:close()

local documented = {}
for heading in text:gmatch("\n### ([^\n]+)") do
  for name in heading:gmatch("RVK_[%w_]+") do documented[name] = true end
end
local failures = {}
for name in pairs(api) do
  if not documented[name] then failures[#failures + 1] = "not documented: " .. name end
end
for name in pairs(documented) do
  if api[name] == nil then failures[#failures + 1] = "documented but not in the module: " .. name end
end
table.sort(failures)
if #failures > 0 then error(table.concat(failures, "\n"), 0) end
print("ok")
