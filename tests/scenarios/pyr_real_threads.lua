-- Eight threads with Lua states of their own scan with one shared real engine while a ninth
-- creates and releases other engines. The base double hands back the folder's paths.
local check = require "check"
local ctl = require "hvfakectl"
local eicar = require "eicar"
local api = require "VorBaseApi"

local dir = assert(ctl.tempdir(), "temporary folder")
eicar.write(dir .. "/sample.com", eicar.text)
eicar.write(dir .. "/clean.txt", "nothing to see here\n")
ctl.set("expand:" .. dir .. "/*", dir .. "/clean.txt\n" .. dir .. "/sample.com")
local status, shared = api.RVK_PYRCreateEnginObj(1)
check.eq(status, 0.0, "shared engine")

local results = ctl.parallel(string.format([[
  local api = require "VorBaseApi"
  local eicar = require "eicar"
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
  for i = 1, 30 do
    local s, json = api.RVK_PYRScanFile(own, %q)
    if s ~= 0 then return "scan " .. i .. " failed" end
    local names = eicar.names(json)
    if #names ~= 1 or not names[1]:find("^Vor%%.Test%%.EICAR") then return "scan " .. i .. ": " .. json end
  end
  return "ok"]], shared, dir .. "/*"), 9)
for worker, result in ipairs(results) do
  check.eq(result[2], nil, "error of worker " .. worker)
  check.eq(result[1], "ok", "worker " .. worker)
end
check.eq(api.RVK_PYRReleaseEnginObj(shared), 0.0, "release of the shared engine")
check.truthy(ctl.removetree(dir), "temporary folder removed")
check.done()
