-- A host that calls ToInit before requiring the module: ToInit loads, the entry does not.
local check = require "check"
local ctl = require "hvfakectl"

ctl.note("before ToInit")
check.eq(ctl.toinit(), true, "ToInit found and called")
ctl.note("after ToInit")
local api = require "VorBaseApi"
check.eq(type(api.RVK_WriteFile), "function", "module table")
check.eq(ctl.toinit(), true, "ToInit again")
check.list(ctl.calls(), {"loaded", "note after ToInit"}, "calls of the double")
check.list(check.record(os.getenv("HVFAKE_RECORD")), {"note before ToInit", "loaded", "note after ToInit"},
  "record file")
check.done()
