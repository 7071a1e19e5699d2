-- When the log object cannot be made at the first record, no record of the process reaches the
-- log component: neither its level test nor its write.
local check = require "check"
local ctl = require "hvfakectl"
local api = require "VorBaseApi"
ctl.fail("create:id.hv.log.info.001")
api.RVK_GetFileSize("/x")
api.RVK_GetUserList()
check.list(check.filter(ctl.calls(), "CreateObject id.hv.log"), {"CreateObject id.hv.log.info.001 null"},
  "log object creations")
check.list(check.filter(ctl.calls(), "id.hv.log.info.001#"), {}, "log operations")
check.done()
