-- The four local engine functions over both doubles: handles and the shared engine, the frames
-- and log lines, what runs under "VorBaseLock", and what reaches the engine.
local check = require "check"
local ctl = require "hvfakectl"
local api = require "VorBaseApi"

local LOG = "id.hv.log.info.001#3 "
local LOCK = "id.rw.lock.0001#"
local PYR = "note pyr "
local host = ctl.hostfolder()
local IID = "{BF635421-6A61-441D-9A9C-07459AFE2ACB}"

-- The record lines of the log writes, the lock and the engine since the last mark, in order;
-- engine numbers dropped.
local function mark() ctl.note("mark") end
local function trace()
  local out = {}
  for _, line in ipairs(ctl.calls()) do
    if line == "note mark" then
      out = {}
    elseif line:sub(1, #LOG) == LOG then
      out[#out + 1] = line:sub(#LOG + 1)
    elseif line:sub(1, #LOCK) == LOCK or line:sub(1, #PYR) == PYR then
      out[#out + 1] = (line:gsub("^note pyr engine%d+#", "engine#"):gsub("^note pyr ", ""))
    end
  end
  return out
end

local function info(fn, text) return "2 VorBaseApi [" .. fn .. "]" .. text end
local function enter(fn) return info(fn, "Enter " .. fn .. " ...") end
local function leave(fn) return info(fn, "Leave " .. fn .. " ...") end
local CREATE, SET, SCAN, RELEASE = "RVK_PYRCreateEnginObj", "RVK_PYRSetConfig", "RVK_PYRScanFile", "RVK_PYRReleaseEnginObj"

local function created(what, status, handle)
  check.eq(status, 0.0, what .. ": status")
  check.eq(math.type(handle), "integer", what .. ": handle type")
  check.truthy(handle ~= 0, what .. ": handle is not 0")
  return handle
end

-- The first creation builds the context; from here on the record shows the functions alone.
api.RVK_PYRReleaseEnginObj(0)

-- Creation: the engine is made and initialised outside the lock, then registered under it.
ctl.reset()
local shared = created("first shared", api.RVK_PYRCreateEnginObj(1))
check.list(trace(), {
  enter(CREATE),
  LOCK .. "1 VorBaseLock", LOCK .. "3 VorBaseLock",   -- the read of the shared handle
  "CreateEngineObject", "factory#2 QueryInterface " .. IID,
  "engine#3 Init " .. host .. "dll (null)", "factory#1 Release",
  LOCK .. "2 VorBaseLock", LOCK .. "4 VorBaseLock",   -- registration and the shared handle
  leave(CREATE),
}, "first shared creation")
check.eq(ctl.engine_alive(), 1, "engines after the first creation")

-- Which modes ask for the shared engine: only those whose low 32 bits are 1.
local modes = {
  {1, true}, {(1 << 32) + 1, true}, {"1", true}, {1.0, true},
  {0, false}, {nil, false}, {2, false}, {-1, false}, {1 << 32, false}, {1.5, false}, {"x", false},
}
local handles = {[shared] = true}
for _, case in ipairs(modes) do
  local before = ctl.engine_alive()
  ctl.reset()
  local h = created("mode " .. tostring(case[1]), api.RVK_PYRCreateEnginObj(case[1]))
  if case[2] then
    check.eq(h, shared, "mode " .. tostring(case[1]) .. " hands out the shared engine")
    check.eq(ctl.engine_alive(), before, "mode " .. tostring(case[1]) .. " creates nothing")
    check.list(trace(), {enter(CREATE), LOCK .. "1 VorBaseLock", LOCK .. "3 VorBaseLock", leave(CREATE)},
      "mode " .. tostring(case[1]) .. " record")
  else
    check.truthy(not handles[h], "mode " .. tostring(case[1]) .. " makes a new handle")
    check.eq(ctl.engine_alive(), before + 1, "mode " .. tostring(case[1]) .. " creates an engine")
    handles[h] = true
  end
end
check.eq(select(2, api.RVK_PYRCreateEnginObj(1)), shared, "the shared engine after other creations")

-- Options: an unknown handle leaves without the exit line; a refused id never reaches the engine.
local own = created("own engine", api.RVK_PYRCreateEnginObj(0))
local options = {
  {own, 2, 5, 0.0, {"engine#9 SetOption 2 type=22 value=05000000"}},
  {own, (1 << 32) + 4, -1, 0.0, {"engine#9 SetOption 4 type=21 value=ffffffffffffffff"}},
  {own, 9, 1 << 32, 0.0, {"engine#9 SetOption 9 type=11 value=01"}},
  {own, 1, 5, -1.0, {}},
  {own, 17, 5, -1.0, {}},
  {own, -1, 5, -1.0, {}},
}
for i, case in ipairs(options) do
  ctl.reset()
  check.eq(api.RVK_PYRSetConfig(case[1], case[2], case[3]), case[4], "option case " .. i)
  local got = {}
  for _, line in ipairs(trace()) do
    if line:find("^engine#9") then got[#got + 1] = line:sub(1, #(case[5][1] or "")) end
  end
  check.list(got, case[5], "option case " .. i .. " at the engine")
  local lines = trace()
  check.eq(lines[1], enter(SET), "option case " .. i .. " entry")
  check.eq(lines[2], LOCK .. "1 VorBaseLock", "option case " .. i .. " lock")
  check.eq(lines[#lines - 1], LOCK .. "3 VorBaseLock", "option case " .. i .. " unlock")
  check.eq(lines[#lines], leave(SET), "option case " .. i .. " exit")
end
ctl.engine_fail("option")
check.eq(api.RVK_PYRSetConfig(own, 2, 1), -1.0, "the engine's false")
ctl.engine_reset()
ctl.reset()
check.eq(api.RVK_PYRSetConfig(987654321, 2, 1), -1.0, "option on an unknown handle")
check.list(trace(), {enter(SET), LOCK .. "1 VorBaseLock", LOCK .. "3 VorBaseLock"}, "option on an unknown handle")

-- Scans: the findings JSON on success; on failure -1, nil and the error line. One file at a
-- time, so that the engine's record holds the files in list order.
check.truthy(ctl.setenv("VORSCAN_THREADS", "1"), "one worker")
ctl.reset()
ctl.set("expand:/t/*", "/t/a\n/t/b")
ctl.engine_set("find:/t/a", "Vir.One\t7\nVir.Two\t8")
ctl.engine_set("find:/t/b", "Vir.Three\t9")
local status, json = api.RVK_PYRScanFile(own, "/t/*")
check.eq(status, 0.0, "scan status")
check.eq(json, table.concat({
  '{', '    "hit": 1,', '    "viruses": [',
  '        {', '            "identifier": 7,', '            "nsname": "Vir.One"', '        },',
  '        {', '            "identifier": 8,', '            "nsname": "Vir.Two"', '        },',
  '        {', '            "identifier": 9,', '            "nsname": "Vir.Three"', '        }',
  '    ]', '}'}, "\n"), "findings JSON")
check.list(trace(), {
  enter(SCAN), LOCK .. "1 VorBaseLock",
  "engine#5 ScanFile /t/a", "engine#5 reported Vir.One -> -1", "engine#5 reported Vir.Two -> -1",
  "engine#5 ScanFile /t/b", "engine#5 reported Vir.Three -> -1",
  LOCK .. "3 VorBaseLock", leave(SCAN),
}, "scan record")

ctl.set("expand:/t/none", "/t/dir")
ctl.fail("op:id.hv.file.info.001#0 /t/dir")
ctl.engine_fail("scan:/t/b")
local failing = {
  {own, "/t/*", "an engine that fails one file"},
  {own, "/t/none", "a target without an existing file"},
  {own, nil, "no target"},
}
for _, case in ipairs(failing) do
  mark()
  local s, j = api.RVK_PYRScanFile(case[1], case[2])
  check.eq(s, -1.0, case[3] .. ": status")
  check.eq(j, nil, case[3] .. ": result")
  local lines = trace()
  check.eq(lines[#lines - 1], "5 VorBaseApi [" .. SCAN .. "]Scan file failed.", case[3] .. ": error line")
  check.eq(lines[#lines], leave(SCAN), case[3] .. ": exit line")
end
mark()
check.eq(select("#", api.RVK_PYRScanFile(987654321, "/t/*")), 2, "results of a scan on an unknown handle")
check.list(trace(), {enter(SCAN), LOCK .. "1 VorBaseLock", LOCK .. "3 VorBaseLock"}, "scan on an unknown handle")

-- Release: the binding and its engine go under the exclusive lock, the status pushed inside it.
local before = ctl.engine_alive()
ctl.reset()
check.eq(api.RVK_PYRReleaseEnginObj(own), 0.0, "release")
check.list(trace(), {enter(RELEASE), LOCK .. "2 VorBaseLock", "engine#1 Release", LOCK .. "4 VorBaseLock", leave(RELEASE)},
  "release record")
check.eq(ctl.engine_alive(), before - 1, "engines after the release")
for _, case in ipairs({{own, "the released handle"}, {0, "handle 0"}, {424242, "a handle never made"}}) do
  ctl.reset()
  check.eq(api.RVK_PYRReleaseEnginObj(case[1]), 0.0, "release of " .. case[2])
  check.list(trace(), {enter(RELEASE), LOCK .. "2 VorBaseLock", LOCK .. "4 VorBaseLock", leave(RELEASE)},
    "release of " .. case[2])
end
check.eq(api.RVK_PYRSetConfig(own, 2, 1), -1.0, "option on the released handle")
check.eq(api.RVK_PYRScanFile(own, "/t/*"), -1.0, "scan on the released handle")

-- A released handle never comes back, however many engines follow.
for _ = 1, 50 do
  local h = created("later engine", api.RVK_PYRCreateEnginObj(0))
  check.truthy(h ~= own and not handles[h], "handle " .. h .. " given out again")
  handles[h] = true
  check.eq(api.RVK_PYRReleaseEnginObj(h), 0.0, "release of a later engine")
end
check.eq(api.RVK_PYRScanFile(own, "/t/*"), -1.0, "the released handle after later engines")

-- Releasing the shared engine ends it for all, and the next mode 1 makes a new one.
check.eq(api.RVK_PYRReleaseEnginObj(shared), 0.0, "release of the shared engine")
local renewed = created("new shared", api.RVK_PYRCreateEnginObj(1))
check.truthy(renewed ~= shared, "a new shared engine")
check.eq(select(2, api.RVK_PYRCreateEnginObj(1)), renewed, "the new shared engine is kept")

-- A release that comes during a scan waits for it: the engine goes only after the scan ended.
ctl.reset()
ctl.engine_reset()
ctl.set("expand:/t/slow", "/t/slow")
ctl.engine_set("find:/t/slow", "Vir.Slow\t1")
ctl.engine_set("scan-ms", "300")
-- Worker 1 scans; worker 2 waits until the scan has reached the engine, then releases.
local scanned, released = require "release_during_scan"(renewed, "/t/slow")
check.truthy(scanned:find("^0%.0|{"), "the scan during the release: " .. scanned)
check.eq(released, "0.0", "the release during the scan")
local order = {}
for _, line in ipairs(trace()) do
  if line:find("^engine#") then order[#order + 1] = line end
end
check.list(order, {"engine#5 ScanFile /t/slow", "engine#5 reported Vir.Slow -> -1", "engine#1 Release"},
  "engine calls of the scan and the release")
check.done()
