-- The module over the real base library: the context is built once, its folders appear beside
-- the host, and the entry and exit records of every call reach the library's log file.
local check = require "check"
local ctl = require "hvfakectl"
local api = require "VorBaseApi"
local host = ctl.hostfolder()

check.eq(check.exists(host .. "log"), false, "results folder before the first call")
api.RVK_PathIsDir(host)
api.RVK_PathIsDir(host)
check.eq(check.exists(host .. "local_log"), true, "local_log beside the host")
check.eq(check.exists(host .. "log"), true, "log beside the host")

local file = io.open(host .. "local_log/hvbase.log", "rb")
check.truthy(file, "the base library's log file")
local text = file:read("a")
file:close()
local enter, leave = 0, 0
for line in text:gmatch("[^\n]+") do
  if line:find("[2] VorBaseApi: [RVK_PathIsDir]Enter RVK_PathIsDir ...", 1, true) then enter = enter + 1 end
  if line:find("[2] VorBaseApi: [RVK_PathIsDir]Leave RVK_PathIsDir ...", 1, true) then leave = leave + 1 end
end
check.eq(enter, 2, "entry records in the log file")
check.eq(leave, 2, "exit records in the log file")
check.done()
