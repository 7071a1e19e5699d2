-- A base library without ReleaseObject: the module loads it and keeps it.
local check = require "check"
local ctl = require "hvfakectl"
local api = require "VorBaseApi"
check.eq(type(api), "table", "module table")
check.eq(ctl.loaded(), true, "library stays loaded though unusable for releases")
check.done()
