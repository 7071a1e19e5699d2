-- Eight threads with Lua states of their own scan with one shared real engine while a ninth
-- creates and releases other engines. The base double hands back the folder's paths.
local check = require "check"
local ctl = require "hvfakectl"
local eicar = require "eicar"
local threads = require "threads"
local api = require "VorBaseApi"

local dir = eicar.folder()
ctl.set("expand:" .. dir .. "/*", dir .. "/clean.txt\n" .. dir .. "/sample.com")
local status, shared = api.RVK_PYRCreateEnginObj(1)
check.eq(status, 0.0, "shared engine")

threads.scanShared(shared, dir .. "/*", 30, [[
  local names = require("eicar").names(json)
  return #names == 1 and names[1]:find("^Vor%.Test%.EICAR") ~= nil]])
check.eq(api.RVK_PYRReleaseEnginObj(shared), 0.0, "release of the shared engine")
check.truthy(ctl.removetree(dir), "temporary folder removed")
check.done()
