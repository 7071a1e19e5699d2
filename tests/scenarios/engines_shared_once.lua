-- Many Lua states on many threads asking for the shared local or cloud engine at once get one
-- engine between them; private creations meanwhile still run at the same time as the shared one.
local check = require "check"
local ctl = require "hvfakectl"
local api = require "VorBaseApi"

local THREADS = 12
-- The chunk each worker runs: one creation, answered as "status handle".
local CREATE = [[
  local api = require "VorBaseApi"
  local s, h = api.%s(%s)
  return tostring(s) .. " " .. tostring(h)]]

local function count(lines, pattern)
  local n = 0
  for _, line in ipairs(lines) do
    if line:find(pattern) then n = n + 1 end
  end
  return n
end

-- Every worker's answer must be the same "status handle".
local function oneAnswer(results, what)
  local first = results[1][1]
  for worker, result in ipairs(results) do
    check.eq(result[2], nil, what .. ": error of worker " .. worker)
    check.eq(result[1], first, what .. ": answer of worker " .. worker)
  end
  check.truthy(first and first:find("^0%.0 %d+$"), what .. ": " .. tostring(first))
  return math.tointeger(tonumber(first:match(" (%d+)$")))
end

-- The local engine: a slow initialisation keeps the creators inside it together.
ctl.engine_reset()
ctl.engine_set("init-ms", "100")
local shared = oneAnswer(ctl.parallel(CREATE:format("RVK_PYRCreateEnginObj", "1"), THREADS), "local")
check.eq(count(ctl.engine_calls(), "^CreateEngineObject$"), 1, "one local engine created")
check.eq(ctl.engine_alive(), 1, "one local engine alive")
local again, handle = api.RVK_PYRCreateEnginObj(1)
check.eq(handle, shared, "a later mode-1 call gets the same engine")

-- With the shared engine released, one new shared creation and two private ones run together.
check.eq(api.RVK_PYRReleaseEnginObj(shared), 0.0, "shared engine released")
ctl.engine_reset()
ctl.engine_set("init-ms", "300")
local mixed = ctl.parallel(CREATE:format("RVK_PYRCreateEnginObj", "worker == 1 and 1 or 0"), 3)
local calls = ctl.engine_calls()
local inits = 0
for _, line in ipairs(calls) do
  if line == "factory#1 Release" then break end
  if line:find("#3 Init ", 1, true) then inits = inits + 1 end
end
check.eq(inits, 3, "the private creations did not wait for the shared one")
for worker, result in ipairs(mixed) do
  check.truthy(result[1] and result[1]:find("^0%.0 %d+$"), "creation of worker " .. worker)
  check.eq(api.RVK_PYRReleaseEnginObj(math.tointeger(tonumber(result[1]:match(" (%d+)$")))), 0.0, "release")
end

-- The cloud engine, likewise.
ctl.reset()
ctl.set("cloud:create-ms", "100")
local cloud = oneAnswer(ctl.parallel(CREATE:format("RVK_CreateCloudEnginObj", "1"), THREADS), "cloud")
check.eq(count(ctl.calls(), "^VorCloudScan CreateObj "), 1, "one cloud engine created")
check.eq(api.RVK_ReleaseCloudEnginObj(cloud), 0.0, "cloud engine released")
check.done()
