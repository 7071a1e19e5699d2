-- The real engine over the real base library: the target's variables and patterns are expanded
-- by the base library's own expansion. Whether the paths count as files is the base library's
-- file object's answer: where it tells files, the folder gives its one finding; where it does
-- not (yet), the scan fails as a target without files does, and nothing is found.
local check = require "check"
local ctl = require "hvfakectl"
local eicar = require "eicar"
local api = require "VorBaseApi"

local dir, sample = eicar.folder()
ctl.setenv("VOR_SCAN_DIR", dir)
local tellsFiles = api.RVK_PathIsFile(sample) == 0

local status, engine = api.RVK_PYRCreateEnginObj(1)
check.eq(status, 0.0, "creation")
for _, target in ipairs({dir .. "/*", "$VOR_SCAN_DIR/*", "${VOR_SCAN_DIR}/*.[ct]*", "%VOR_SCAN_DIR%/*"}) do
  local s, json = api.RVK_PYRScanFile(engine, target)
  if tellsFiles then
    check.eq(s, 0.0, "scan of " .. target)
    local names = eicar.names(json)
    check.eq(#names, 1, "findings of " .. target)
    check.truthy(names[1]:find("^Vor%.Test%.EICAR"), "signature name " .. names[1])
  else
    check.eq(s, -1.0, "scan of " .. target .. " without file checks")
    check.eq(json, nil, "findings of " .. target .. " without file checks")
  end
end
-- A target that names nothing is no scan whatever the file object says.
check.eq(api.RVK_PYRScanFile(engine, dir .. "/*.none"), -1.0, "a pattern that matches nothing")
check.eq(api.RVK_PYRScanFile(engine, ""), -1.0, "an empty target")
-- A wildcard never names "." or "..", and a file written with a final '/' names no file:
-- neither target reaches the sample.
check.eq(api.RVK_PYRScanFile(engine, dir .. "/.*/sample.com"), -1.0, "a wildcard for . and ..")
check.eq(api.RVK_PYRScanFile(engine, sample .. "/"), -1.0, "a file with a final '/'")

check.eq(api.RVK_PYRSetConfig(engine, 4, 1 << 26), 0.0, "a limit")
check.eq(api.RVK_PYRSetConfig(engine, 9, 0), 0.0, "a switch")
check.eq(api.RVK_PYRSetConfig(engine, 17, 1), -1.0, "an id the engine does not know")
check.eq(select(2, api.RVK_PYRCreateEnginObj(1)), engine, "the shared engine")
check.eq(api.RVK_PYRReleaseEnginObj(engine), 0.0, "release")
local renewed = select(2, api.RVK_PYRCreateEnginObj(1))
check.truthy(renewed ~= engine, "a new shared engine after the release")
-- Released too: an engine left registered lives until the process ends, and libclamav keeps
-- part of it in memory the leak checker of the sanitizer build cannot see into.
check.eq(api.RVK_PYRReleaseEnginObj(renewed), 0.0, "release of the new shared engine")
check.truthy(ctl.removetree(dir), "temporary folder removed")
check.done()
