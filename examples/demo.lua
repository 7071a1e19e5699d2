-- A first look at the module: load it in the bundled host and list what it offers.
local api = require "VorBaseApi"

local names = {}
for name in pairs(api) do names[#names + 1] = name end
table.sort(names)
print(string.format("VorBaseApi loaded: %d functions", #names))
for _, name in ipairs(names) do print("  " .. name) end
