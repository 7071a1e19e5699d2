-- Engines a script leaves registered are given back when the module is unloaded (the close of
-- the Lua state that loaded it), and after a reload local handles start again at 1. This state
-- never loads the module itself: each cycle loads and unloads it in a Lua state of its own.
local check = require "check"
local ctl = require "hvfakectl"

local cycle = [[
  local api = require "VorBaseApi"
  local s1, shared = api.RVK_PYRCreateEnginObj(1)
  local s2, private = api.RVK_PYRCreateEnginObj(0)
  local s3, cloud = api.RVK_CreateCloudEnginObj(1)
  local s4, released = api.RVK_PYRCreateEnginObj(0)
  local s5 = api.RVK_PYRReleaseEnginObj(released)
  if s1 ~= 0 or s2 ~= 0 or s3 ~= 0 or s4 ~= 0 or s5 ~= 0 then return "a call failed" end
  return string.format("%d %d %d", shared, private, released)]]

check.eq(ctl.newstate(cycle), "1 2 3", "handles of the first load")
check.eq(ctl.engine_alive(), 0, "the engines left registered were released at unload")
check.eq(ctl.loaded(), false, "the module freed the base library it loaded")
check.eq(ctl.newstate(cycle), "1 2 3", "handles start again at 1 after a reload")
check.eq(ctl.engine_alive(), 0, "released again at the second unload")
check.done()
