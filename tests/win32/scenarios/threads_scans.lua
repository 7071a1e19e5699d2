-- Nine Lua states on nine threads of one process: eight scan with one shared engine and change
-- its options, the ninth creates and releases engines of its own. No scan, finding or option
-- change is lost, and no engine outlives its release.
local check = require "check"
local ctl = require "hvfakectl"
local api = require "VorBaseApi"

local target = "scan-target\\*"
local clean, sample = "scan-target\\clean.txt", "scan-target\\sample.com"
ctl.set("expand:" .. target, clean .. "\n" .. sample)
ctl.engine_set("find:" .. sample, "Vor.Test.Sample\t7")
local status, shared = api.RVK_PYRCreateEnginObj(1)
check.eq(status, 0.0, "shared engine")

local SCANS = 40
local results = ctl.parallel(string.format([[
  local api = require "VorBaseApi"
  if worker == 9 then
    for i = 1, 25 do
      local s, engine = api.RVK_PYRCreateEnginObj(0)
      if s ~= 0 then return "creation " .. i .. " failed" end
      if api.RVK_PYRReleaseEnginObj(engine) ~= 0 then return "release " .. i .. " failed" end
    end
    return "ok"
  end
  local _, own = api.RVK_PYRCreateEnginObj(1)
  if own ~= %d then return "another shared engine: " .. tostring(own) end
  for i = 1, %d do
    if api.RVK_PYRSetConfig(own, 2, worker * 1000 + i) ~= 0 then return "option " .. i .. " failed" end
    local s, json = api.RVK_PYRScanFile(own, %q)
    if s ~= 0 then return "scan " .. i .. " failed" end
    if not json:find('"nsname": "Vor.Test.Sample"', 1, true) or not json:find('"hit": 1', 1, true) then
      return "scan " .. i .. ": " .. json
    end
  end
  return "ok"]], shared, SCANS, target), 9)
for worker, result in ipairs(results) do
  check.eq(result[2], nil, "error of worker " .. worker)
  check.eq(result[1], "ok", "worker " .. worker)
end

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
