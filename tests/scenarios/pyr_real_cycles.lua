-- Creating and releasing real engines in a loop keeps the process's resident memory flat: each
-- release gives the engine and its compiled signatures back.
local check = require "check"
local ctl = require "hvfakectl"
local api = require "VorBaseApi"

local PAGE = 4096
local function resident()
  local file = assert(io.open("/proc/self/statm", "r"))
  local _, pages = file:read("n", "n")
  file:close()
  return pages * PAGE
end

local function cycles(count)
  for i = 1, count do
    local status, engine = api.RVK_PYRCreateEnginObj(0)
    check.eq(status, 0.0, "creation " .. i)
    check.eq(api.RVK_PYRReleaseEnginObj(engine), 0.0, "release " .. i)
  end
end

cycles(20)  -- the library, the context and the allocator settle first
local before = resident()
cycles(500)
local growth = resident() - before
-- An engine kept alive costs megabytes (500 of them gigabytes); the sanitizer's quarantine holds
-- up to a quarter of a gigabyte of freed memory on top.
local allowed = (ctl.sanitized() and 640 or 24) * 1024 * 1024
print(string.format("resident growth over 500 cycles: %.1f MiB", growth / 1048576))
check.truthy(growth < allowed, string.format("resident memory grew by %d bytes", growth))
check.done()
