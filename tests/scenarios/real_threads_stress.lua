-- Twelve Lua states on twelve threads of one process, over the real libraries all at once:
-- local scans on the shared engine while private engines come and go, saves of results while
-- their file is queried, a listing of a tree that another thread changes, and cloud scans on
-- the shared cloud engine. Bounded by counts, not time: every thread must finish its own work
-- with the right answers, and the results file must hold every saved line whole.
local check = require "check"
local ctl = require "hvfakectl"
local eicar = require "eicar"
local files = require "cloudfiles"
local threads = require "threads"
local api = require "VorBaseApi"

local host = ctl.hostfolder()
local dir = eicar.folder()
local tree = assert(ctl.tempdir(), "tree folder")
local cloudSample = files.write(dir .. "/for-the-cloud.bin", files.eicar())
files.tell({{files.eicar(), 3, "EICAR-Test-File", "virus"}})

local results = host .. "log/results.txt"
os.remove(results)
local status, shared = api.RVK_PYRCreateEnginObj(1)
check.eq(status, 0.0, "shared local engine")
local cloudStatus, cloud = api.RVK_CreateCloudEnginObj(1)
check.eq(cloudStatus, 0.0, "shared cloud engine")

local kSaves = 1000
threads.allOk(string.format([[
  local api = require "VorBaseApi"
  local eicar = require "eicar"
  local dir, tree, results, cloudSample, shared, saves = %q, %q, %q, %q, %d, %d
  if worker <= 3 then
    for i = 1, 30 do
      local s, json = api.RVK_PYRScanFile(shared, dir .. "/*.[ct][ox]*")
      if s ~= 0 then return "local scan " .. i .. " failed" end
      if #eicar.names(json) ~= 1 then return "local scan " .. i .. ": " .. json end
    end
  elseif worker == 4 then
    for i = 1, 5 do
      local s, engine = api.RVK_PYRCreateEnginObj(0)
      if s ~= 0 then return "creation " .. i .. " failed" end
      local scanned, json = api.RVK_PYRScanFile(engine, dir .. "/sample.com")
      if scanned ~= 0 or #eicar.names(json) ~= 1 then return "private scan " .. i .. " failed" end
      if api.RVK_PYRReleaseEnginObj(engine) ~= 0 then return "release " .. i .. " failed" end
    end
  elseif worker <= 6 then
    local line = string.format("worker %%02d line ", worker)
    for i = 1, saves do
      if api.RVK_SaveResult(line .. string.format("%%05d", i) .. " end") ~= 0 then return "save " .. i .. " failed" end
    end
  elseif worker <= 8 then
    for i = 1, 300 do
      if api.RVK_IsFileExist(dir .. "/clean.txt") ~= 0 then return "query " .. i .. " failed" end
      api.RVK_GetFileSize(results, -1)
    end
  elseif worker == 9 then
    for i = 1, 50 do
      local s, json = api.RVK_EnumFiles(tree, "", -1)
      if s ~= 0 or type(json) ~= "string" then return "listing " .. i .. " failed" end
    end
  elseif worker == 10 then
    for i = 1, 200 do
      local path = string.format("%%s/f%%03d.txt", tree, i %% 20)
      if i %% 40 < 20 then
        local f = io.open(path, "wb")
        if f then f:write("x"); f:close() end
      else
        os.remove(path)
      end
    end
  else
    local s, engine = api.RVK_CreateCloudEnginObj(1)
    if s ~= 0 then return "cloud engine failed" end
    for i = 1, 20 do
      local scanned, json = api.RVK_CloudScanFile(engine, cloudSample)
      if scanned ~= 0 or not json:find('"virus_level": 3', 1, true) then return "cloud scan " .. i .. ": " .. tostring(json) end
    end
  end
  return "ok"]], dir, tree, results, cloudSample, shared, kSaves), 12)

-- Every saved line whole, none lost.
local lines, whole = 0, 0
for line in io.lines(results) do
  lines = lines + 1
  if line:match("^worker 0[56] line %d%d%d%d%d end$") then whole = whole + 1 end
end
check.eq(lines, 2 * kSaves, "lines saved")
check.eq(whole, lines, "whole lines")

check.eq(api.RVK_PYRReleaseEnginObj(shared), 0.0, "release of the shared local engine")
check.eq(api.RVK_ReleaseCloudEnginObj(cloud), 0.0, "release of the shared cloud engine")
files.cleanup()
check.truthy(ctl.removetree(dir), "temporary folder removed")
check.truthy(ctl.removetree(tree), "tree folder removed")
check.done()
