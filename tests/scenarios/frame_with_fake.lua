-- The frame of a Lua function over the double: its entry record comes first (creating the log
-- object), then its argument is converted, the context is built once, the call is made under
-- the lock, then the exit record.
local check = require "check"
local ctl = require "hvfakectl"
local api = require "VorBaseApi"

api.RVK_GetFileSize("/x")
local host = ctl.hostfolder()
local calls = ctl.calls()
local expected = {
  "loaded",
  "CreateObject id.hv.log.info.001 null",
  "id.hv.log.info.001#0 2",
  "id.hv.log.info.001#0 2",
  "id.hv.log.info.001#3 2 VorBaseApi [RVK_GetFileSize]Enter RVK_GetFileSize ...",
  "CreateObject id.hv.string.convert.001 null",
  "id.hv.string.convert.001#1 /x",
  "CreateObject id.hv.file.info.001 extra",
  "CreateObject id.hv.directory.info.001 extra",
  "CreateObject id.hv.service.info.001 extra",
  "CreateObject id.hv.process.info.001 extra",
  "CreateObject id.hv.net.info.001 extra",
  "CreateObject id.hv.net.down.002 extra",
  "CreateObject id.hv.net.info.003 extra",
  "CreateObject id.hv.net.down.004 extra",
  "CreateObject id.hv.user.info.001 extra",
  "CreateObject id.hv.web.service.info.001 extra",
  "CreateObject id.rw.lock.0001 null",
  "id.rw.lock.0001#0 CloudScanHelperLock 30000000 1000",
  "id.hv.directory.info.001#1 " .. host .. "local_log",
  "CreateObject id.rw.lock.0001 null",
  "id.rw.lock.0001#0 VorBaseLock 30000000 1000",
  "id.hv.directory.info.001#1 " .. host .. "log",
  "id.rw.lock.0001#1 VorBaseLock",
  "id.hv.file.info.001#6 /x 0",
  "id.rw.lock.0001#3 VorBaseLock",
  "id.hv.log.info.001#0 2",
  "id.hv.log.info.001#0 2",
  "id.hv.log.info.001#3 2 VorBaseApi [RVK_GetFileSize]Leave RVK_GetFileSize ...",
}
check.list(calls, expected, "record of the first call")

-- A second call builds nothing more.
ctl.reset()
api.RVK_PathIsDir("/x")
check.eq(#check.filter(ctl.calls(), "CreateObject"), 0, "objects made by the second call")
check.done()
