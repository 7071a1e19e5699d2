-- No engine library in dll/: creation prints its failure, answers -1 and nil, logs only its
-- entry and exit, registers nothing and, in mode 0, does not even build the context.
local check = require "check"
local ctl = require "hvfakectl"
local api = require "VorBaseApi"

local lines = {"2 VorBaseApi [RVK_PYRCreateEnginObj]Enter RVK_PYRCreateEnginObj ...",
               "2 VorBaseApi [RVK_PYRCreateEnginObj]Leave RVK_PYRCreateEnginObj ..."}

for _, mode in ipairs({0, 1}) do
  ctl.reset()
  local results = table.pack(api.RVK_PYRCreateEnginObj(mode))
  check.eq(results.n, 2, "results of mode " .. mode)
  check.eq(results[1], -1.0, "status of mode " .. mode)
  check.eq(results[2], nil, "handle of mode " .. mode)
  check.list(check.logTexts(ctl.calls()), lines, "log lines of mode " .. mode)
  check.eq(#check.filter(ctl.calls(), "id.rw.lock.0001#2"), 0, "registrations in mode " .. mode)
  -- Mode 0 asks for the context only to register an engine it made; mode 1 asks first.
  check.eq(#check.filter(ctl.calls(), "CreateObject id.hv.file.info.001"), mode, "context built in mode " .. mode)
end
-- Nothing was registered, so nothing is shared.
ctl.reset()
check.eq(api.RVK_PYRCreateEnginObj(1), -1.0, "the shared engine after failed creations")
check.eq(#check.filter(ctl.calls(), "id.rw.lock.0001#1"), 1, "the shared handle was read")
check.done()
