-- Nine Lua states on nine threads of one process: eight scan with one shared engine and change
-- its options, the ninth creates and releases engines of its own. No scan, finding or option
-- change is lost, and no engine outlives its release.
local check = require "check"
local ctl = require "hvfakectl"
local threads = require "threads"
local api = require "VorBaseApi"

local target = "scan-target\\*"
local clean, sample = "scan-target\\clean.txt", "scan-target\\sample.com"
ctl.set("expand:" .. target, clean .. "\n" .. sample)
ctl.engine_set("find:" .. sample, "Vor.Test.Sample\t7")
local status, shared = api.RVK_PYRCreateEnginObj(1)
check.eq(status, 0.0, "shared engine")

local SCANS = 40
threads.scanShared(shared, target, SCANS, [[
  return json:find('"nsname": "Vor.Test.Sample"', 1, true) ~= nil and json:find('"hit": 1', 1, true) ~= nil]], [[
  if api.RVK_PYRSetConfig(own, 2, worker * 1000 + i) ~= 0 then return "option " .. i .. " failed" end]])

-- What reached the engine: every scan of both files, every option value once.
local scans, options = {}, {}
for _, line in ipairs(ctl.engine_calls()) do
  local path = line:match("^engine%d+#5 ScanFile (.*)$")
  if path then scans[path] = (scans[path] or 0) + 1 end
  local value = line:match("^engine%d+#9 SetOption 2 type=22 value=(%x+)$")
  if value then options[value] = (options[value] or 0) + 1 end
end
check.eq(scans[clean], 8 * SCANS, "scans of the clean file")
check.eq(scans[sample], 8 * SCANS, "scans of the sample")
local distinct = 0
for _, count in pairs(options) do
  check.eq(count, 1, "each option value reached the engine once")
  distinct = distinct + 1
end
check.eq(distinct, 8 * SCANS, "option values at the engine")
check.eq(ctl.engine_alive(), 1, "engines alive: the shared one")
check.eq(api.RVK_PYRReleaseEnginObj(shared), 0.0, "release of the shared engine")
check.eq(ctl.engine_alive(), 0, "engines alive after its release")
check.done()
