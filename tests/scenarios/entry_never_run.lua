-- The module library loaded by a host that never calls its entry: nothing of it runs.
local check = require "check"
local ctl = require "hvfakectl"
local path = package.searchpath("VorBaseApi", package.cpath)
check.eq(package.loadlib(path, "*"), true, "module library loaded")
check.eq(ctl.loaded(), false, "base library loaded")
check.done()
