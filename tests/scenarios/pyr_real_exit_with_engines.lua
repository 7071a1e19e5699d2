-- A script that ends with real engines still registered, one shared and one private, after a
-- scan on workers: the module's unload gives them back, so the sanitizer build finds no leak.
local check = require "check"
local ctl = require "hvfakectl"
local eicar = require "eicar"
local api = require "VorBaseApi"

local s1, shared = api.RVK_PYRCreateEnginObj(1)
local s2, private = api.RVK_PYRCreateEnginObj(0)
check.eq(s1, 0.0, "shared engine")
check.eq(s2, 0.0, "private engine")
local dir = assert(ctl.tempdir(), "temporary folder")
for i = 1, 3 do eicar.write(dir .. "/file" .. i, i == 2 and eicar.text or "plain text " .. i) end
check.truthy(ctl.setenv("VORSCAN_THREADS", "2"), "setting")
local status, json = api.RVK_PYRScanFile(private, dir .. "/*")
check.eq(status, 0.0, "scan")
check.eq(#eicar.names(json), 1, "the test file found")
check.truthy(ctl.removetree(dir), "temporary folder removed")
check.done()  -- the engines stay registered
