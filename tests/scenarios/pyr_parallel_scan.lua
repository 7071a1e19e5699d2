-- One scan call on several workers through the module, against both doubles: the same standard
-- output (compared whole by the runner: the two scans print the same block), the same findings
-- JSON, answers and log records as a scan one at a time; and a release that comes while the
-- workers scan waits for the scan to end.
local check = require "check"
local ctl = require "hvfakectl"
local eicar = require "eicar"
local api = require "VorBaseApi"

local status, engine = api.RVK_PYRCreateEnginObj(0)
check.eq(status, 0.0, "engine created")

-- A tree with findings in several files, kill results, a failing file and paths that are no
-- files; the early files take longest, so the workers end them out of list order.
local function prepare()
  ctl.reset()
  ctl.engine_reset()
  ctl.set("expand:/t/*", "/t/a\n/t/dir\n/t/b\n/t/bad\n/t/gone\n/t/c\n/t/d\n/t/e\n/t/dir2")
  ctl.fail("op:id.hv.file.info.001#0 /t/dir")
  ctl.fail("op:id.hv.file.info.001#0 /t/dir2")
  ctl.fail("op:id.hv.file.info.001#1 /t/gone")
  ctl.engine_set("find:/t/a", "First\t1\nSecond\t2")
  ctl.engine_set("scan-ms:/t/a", "80")
  ctl.engine_set("kill:/t/b", "0")
  ctl.engine_set("find:/t/b", "Third\t3")
  ctl.engine_set("scan-ms:/t/b", "40")
  ctl.engine_set("find:/t/bad", "Partial\t9")
  ctl.engine_fail("scan:/t/bad")
  ctl.engine_set("kill:/t/c", "5")
  ctl.engine_set("find:/t/e", "Last\t7")
end

local function scan(workers, target)
  check.truthy(ctl.setenv("VORSCAN_THREADS", workers), "setting")
  prepare()
  local run = {}
  run.status, run.json = api.RVK_PYRScanFile(engine, target)
  run.log = check.logTexts(ctl.calls())
  run.most = ctl.engine_most_at_once()
  io.stdout:flush()
  return run
end

local serial = scan("1", "/t/*")
local parallel = scan("4", "/t/*")
check.eq(serial.status, -1.0, "one at a time: the failing file fails the scan")
check.eq(serial.json, nil, "one at a time: no findings JSON for a failed scan")
check.eq(serial.most, 1, "one at a time: one scan at once")
check.eq(parallel.status, serial.status, "same answer")
check.eq(parallel.json, serial.json, "same JSON")
check.list(parallel.log, serial.log, "same log records")
check.list(serial.log, {"2 VorBaseApi [RVK_PYRScanFile]Enter RVK_PYRScanFile ...",
                        "5 VorBaseApi [RVK_PYRScanFile]Scan file failed.",
                        "2 VorBaseApi [RVK_PYRScanFile]Leave RVK_PYRScanFile ..."}, "log records")
check.truthy(parallel.most > 1 and parallel.most <= 4, "workers scanned at once: " .. tostring(parallel.most))

-- Without the failing file both give the findings JSON of every file in list order.
local function withoutFailure(workers)
  check.truthy(ctl.setenv("VORSCAN_THREADS", workers), "setting")
  prepare()
  ctl.engine_reset()
  ctl.engine_set("find:/t/a", "First\t1")
  ctl.engine_set("scan-ms:/t/a", "60")
  ctl.engine_set("find:/t/d", "Fourth\t4")
  ctl.engine_set("find:/t/e", "Last\t7")
  local s, json = api.RVK_PYRScanFile(engine, "/t/*")
  io.stdout:flush()
  return s, json
end
local s1, json1 = withoutFailure("1")
local s4, json4 = withoutFailure("4")
check.eq(s1, 0.0, "one at a time: clean scan")
check.eq(s4, 0.0, "parallel: clean scan")
check.eq(json4, json1, "same findings JSON")
check.list(eicar.names(json1), {"First", "Fourth", "Last"}, "findings in list order")
check.list(eicar.identifiers(json1), {1, 4, 7}, "their identifiers")

-- A release that comes while the workers scan waits for the scan.
check.truthy(ctl.setenv("VORSCAN_THREADS", "3"), "setting")
ctl.reset()
ctl.engine_reset()
ctl.set("expand:/w/*", "/w/1\n/w/2\n/w/3\n/w/4\n/w/5\n/w/6")
ctl.engine_set("scan-ms", "100")
ctl.engine_set("find:/w/6", "Late\t6")
local scanned, released = require "release_during_scan"(engine, "/w/*")
check.eq(released, "0.0", "release answered")
check.truthy(scanned:find('^0%.0|{') and scanned:find('"nsname": "Late"', 1, true), "the scan ended whole: " .. scanned)
local calls = ctl.engine_calls()
local released, scans, lastScan = nil, 0, 0
for i, line in ipairs(calls) do
  if line:find("#5 ScanFile", 1, true) or line:find("#5 reported", 1, true) then
    lastScan = i
    if line:find("#5 ScanFile", 1, true) then scans = scans + 1 end
  end
  if line:find("^engine%d+#1 Release") then released = i end
end
check.eq(scans, 6, "every file scanned")
check.truthy(released and released > lastScan, "the release came after the last scan call")
check.eq(api.RVK_PYRScanFile(engine, "/w/*"), -1.0, "the released handle is gone")
check.done()
