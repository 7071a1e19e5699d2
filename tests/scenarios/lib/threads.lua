-- Lua states on threads of their own, all at once, for the threaded scenarios (hvfakectl runs
-- them: the global "worker" holds 1..n in each).
local check = require "check"
local ctl = require "hvfakectl"

local threads = {}

-- Runs code on count workers; every worker must answer "ok" without an error.
function threads.allOk(code, count)
  for worker, result in ipairs(ctl.parallel(code, count)) do
    check.eq(result[2], nil, "error of worker " .. worker)
    check.eq(result[1], "ok", "worker " .. worker)
  end
end

-- Nine workers over the engine of handle shared, made in mode 1: eight ask for the shared
-- engine themselves (they must get that one) and scan target scans times each with it, while
-- the ninth creates and releases 25 engines of its own. found and before are Lua function
-- bodies, run in each scanning worker with api (the module), own (the engine's handle) and
-- worker in scope: found(json) answers whether a scan's findings JSON is the expected one;
-- before(i), optional, runs ahead of scan i and answers what went wrong, or nothing.
function threads.scanShared(shared, target, scans, found, before)
  threads.allOk(string.format([[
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
  local function before(i) %s end
  local function found(json) %s end
  for i = 1, %d do
    local wrong = before(i)
    if wrong then return wrong end
    local s, json = api.RVK_PYRScanFile(own, %q)
    if s ~= 0 then return "scan " .. i .. " failed" end
    if not found(json) then return "scan " .. i .. ": " .. json end
  end
  return "ok"]], shared, before or "", found, scans, target), 9)
end

return threads
