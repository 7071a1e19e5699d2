-- The host ends its process without closing the Lua state (os.exit without close), or closing
-- it first when CLOSE_FIRST is set (process_exit_closed.lua): the module, an engine and a
-- cloud engine are in use at that moment. The after-check reads what reached the doubles.
local check = require "check"
local ctl = require "hvfakectl"
local api = require "VorBaseApi"

local close = CLOSE_FIRST == true
check.eq(api.RVK_IsFileExist(ctl.hostfolder()), 0.0, "a query that builds the context")
local status, engine = api.RVK_PYRCreateEnginObj(0)
check.eq(status, 0.0, "local engine")
local cloudStatus = api.RVK_CreateCloudEnginObj(0)
check.eq(cloudStatus, 0.0, "cloud engine")
check.eq(ctl.engine_alive(), 1, "engines alive")
ctl.note("exiting")
check.done()
io.stdout:flush()
io.stderr:flush()
os.exit(0, close)
