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
}
-- Building the context: the lines the bridge tests expect of it too, kept in one file for both.
local built = check.record(arg[0]:match("^(.*)[/\\]") .. "/expected/context_built.txt")
check.truthy(#built > 0, "expected/context_built.txt read")
for _, line in ipairs(built) do
  expected[#expected + 1] = (line:gsub("<host>", function() return host end))
end
local call = {
  "id.rw.lock.0001#1 VorBaseLock",
  "id.hv.file.info.001#6 /x 0",
  "id.rw.lock.0001#3 VorBaseLock",
  "id.hv.log.info.001#0 2",
  "id.hv.log.info.001#0 2",
  "id.hv.log.info.001#3 2 VorBaseApi [RVK_GetFileSize]Leave RVK_GetFileSize ...",
}
table.move(call, 1, #call, #expected + 1, expected)
check.list(calls, expected, "record of the first call")

-- A second call builds nothing more.
ctl.reset()
api.RVK_PathIsDir("/x")
check.eq(#check.filter(ctl.calls(), "CreateObject"), 0, "objects made by the second call")
check.done()
