-- The real engine scans one tree one file at a time and on four workers: the same standard
-- output (the runner compares it whole: both scans print the same block), findings JSON, answer
-- and log records. The base double hands back the tree's paths, relative to the host folder,
-- with a missing file that it calls a file (the engine fails it) and a path it calls no file.
local check = require "check"
local ctl = require "hvfakectl"
local eicar = require "eicar"
local api = require "VorBaseApi"

local LOG = "id.hv.log.info.001#3 "
local dir = "parallel_tree"
os.execute("mkdir " .. dir)  -- the scenario's own host folder, so the printed paths are fixed
local paths = {}
local filler = string.rep("clean bytes of a file nobody flags\n", 6000)
for i = 1, 24 do
  local name = string.format("%s/f%02d.%s", dir, i, (i % 7 == 3) and "com" or "txt")
  eicar.write(name, (i % 7 == 3) and eicar.text or filler .. i)
  paths[#paths + 1] = name
  if i == 5 then paths[#paths + 1] = dir .. "/missing" end
  if i == 11 then paths[#paths + 1] = dir .. "/sub" end
end
ctl.fail("op:id.hv.file.info.001#0 " .. dir .. "/sub")
ctl.set("expand:" .. dir .. "/*", table.concat(paths, "\n"))

local status, engine = api.RVK_PYRCreateEnginObj(0)
check.eq(status, 0.0, "engine created")

local function scan(workers)
  check.truthy(ctl.setenv("VORSCAN_THREADS", workers), "setting")
  ctl.note("mark")
  local run = {}
  run.status, run.json = api.RVK_PYRScanFile(engine, dir .. "/*")
  io.stdout:flush()
  run.log = {}
  for _, line in ipairs(ctl.calls()) do
    if line == "note mark" then run.log = {} end
    if line:sub(1, #LOG) == LOG then run.log[#run.log + 1] = line:sub(#LOG + 1) end
  end
  return run
end

local serial, parallel = scan("1"), scan("4")
check.eq(serial.status, -1.0, "the missing file fails the scan")
check.eq(parallel.status, serial.status, "same answer")
check.eq(parallel.json, serial.json, "same JSON")
check.list(parallel.log, serial.log, "same log records")

-- Without the failing path both give the same findings JSON, one finding per test file.
ctl.set("expand:" .. dir .. "/*", table.concat(paths, "\n"):gsub("\n" .. dir .. "/missing", ""))
local clean1, clean4 = scan("1"), scan("4")
check.eq(clean1.status, 0.0, "one at a time")
check.eq(clean4.status, 0.0, "on workers")
check.eq(clean4.json, clean1.json, "same findings JSON")
check.eq(#eicar.names(clean1.json), 4, "every test file found")
check.eq(api.RVK_PYRReleaseEnginObj(engine), 0.0, "release")
check.truthy(ctl.removetree(dir), "tree removed")
check.done()
