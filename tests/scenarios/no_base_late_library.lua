-- A context built while no base library is reachable keeps wrappers without objects for the
-- rest of the process, even once a library has become reachable.
local check = require "check"
local ctl = require "hvfakectl"
local api = require "VorBaseApi"

local status = api.RVK_GetFileAuth("/x")
check.eq(status, -1.0, "status without a base library")
local host = ctl.hostfolder()
check.eq(check.exists(host .. "local_log"), false, "folder created without a base library")

check.eq(ctl.load(host .. "elsewhere/HvBase" .. check.suffix), true, "late library loaded")
api.RVK_GetFileAuth("/x")
api.RVK_SaveResult("line")
check.list(ctl.calls(), {"loaded"}, "calls reaching the late library")
check.done()
