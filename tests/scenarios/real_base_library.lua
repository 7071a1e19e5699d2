-- The real base library beside the host is loaded by the module's entry, silently.
local check = require "check"
local ctl = require "hvfakectl"
check.eq(ctl.loaded(), false, "base library before require")
local api = require "VorBaseApi"
check.eq(type(api.RVK_GetFileSize), "function", "module table")
check.eq(ctl.loaded(), true, "base library after require")
check.done()
