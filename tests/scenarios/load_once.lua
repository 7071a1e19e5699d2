-- Several entries into the module, from two Lua states: the base library is loaded once, and
-- every entry returns a table of its own.
local check = require "check"
local ctl = require "hvfakectl"

ctl.note("before require")
local first = require "VorBaseApi"
check.list(ctl.calls(), {"loaded"}, "calls after the first require")
local file = os.getenv("HVFAKE_RECORD")
check.list(check.record(file), {"note before require", "loaded"}, "record file after the first require")

-- The entry itself, a second time in the same state.
local path = package.searchpath("VorBaseApi", package.cpath)
local second = package.loadlib(path, "luaopen_VorBaseApi")()
check.truthy(first ~= second, "a second entry returns a new table")
check.eq(type(second.RVK_EnumProc), "function", "second table filled")

-- A second Lua state of the same process.
local answer, err = ctl.newstate([[
  local api = require "VorBaseApi"
  local n = 0
  for _ in pairs(api) do n = n + 1 end
  return tostring(n)
]])
check.eq(err, nil, "error in the second state")
check.eq(answer, "31", "functions in the second state's table")

-- No InitVorBase call, no second load, no object made.
check.list(ctl.calls(), {"loaded"}, "calls after all entries")
check.done()
