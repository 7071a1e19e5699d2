-- The real engine through the module: the base double hands back the paths of a temporary
-- folder (and says yes to every file check), the engine scans the real files. The test file
-- gives one finding under the shipped signature's name, the clean file none; a path that cannot
-- be read fails the scan; options; release.
local check = require "check"
local ctl = require "hvfakectl"
local eicar = require "eicar"
local api = require "VorBaseApi"

local dir, sample, clean = eicar.folder()
local missing = dir .. "/missing.com"
ctl.set("expand:" .. dir .. "/*", clean .. "\n" .. sample)
ctl.set("expand:" .. sample, sample)
ctl.set("expand:" .. clean, clean)

local status, engine = api.RVK_PYRCreateEnginObj(0)
check.eq(status, 0.0, "creation")
local s, json = api.RVK_PYRScanFile(engine, dir .. "/*")
check.eq(s, 0.0, "scan of the folder")
local names = eicar.names(json)
check.eq(#names, 1, "findings in the folder")
check.truthy(names[1]:find("^Vor%.Test%.EICAR"), "signature name " .. names[1])
check.truthy(json:find('"hit": 1,', 1, true), "hit")
check.eq(#check.filter(ctl.calls(), "id.hv.file.info.001#0"), 2, "files checked")

-- The identifier depends on the name alone: a second engine gives the same.
local _, second = api.RVK_PYRCreateEnginObj(0)
local _, again = api.RVK_PYRScanFile(second, sample)
check.truthy(eicar.identifiers(json)[1] > 0, "identifier")
check.eq(eicar.identifiers(again)[1], eicar.identifiers(json)[1], "identifier from a second engine")
check.eq(api.RVK_PYRReleaseEnginObj(second), 0.0, "release of the second engine")

local cleanStatus, cleanJson = api.RVK_PYRScanFile(engine, clean)
check.eq(cleanStatus, 0.0, "clean scan")
check.eq(cleanJson, '{\n    "hit": 0,\n    "viruses": []\n}', "clean findings")
-- The double calls the missing file a file: the engine cannot read it and says so.
ctl.set("expand:" .. missing, missing)
check.eq(api.RVK_PYRScanFile(engine, missing), -1.0, "scan of a file that is not there")

-- Options the engine honours, ids it does not; the folder still gives its finding after them.
local options = {{2, 16, 0.0}, {3, 1000, 0.0}, {4, 1 << 26, 0.0}, {1, 1, -1.0}, {17, 1, -1.0}, {-1, 1, -1.0}}
for id = 5, 16 do options[#options + 1] = {id, 1, 0.0} end
for _, case in ipairs(options) do
  check.eq(api.RVK_PYRSetConfig(engine, case[1], case[2]), case[3], "option " .. case[1])
end
local _, after = api.RVK_PYRScanFile(engine, dir .. "/*")
check.eq(#eicar.names(after), 1, "findings with every switch on")

-- A file beyond the bytes the engine reads (id 4 is 64 MiB now) is not judged, so not clean.
local big = dir .. "/big.bin"
local f = assert(io.open(big, "wb"))
f:seek("set", 150 * 1024 * 1024 - 1)
f:write("x")
f:close()
ctl.set("expand:" .. big, big)
local bigStatus, bigJson = api.RVK_PYRScanFile(engine, big)
check.eq(bigStatus, -1.0, "scan of a file beyond the limits")
check.eq(bigJson, nil, "findings of a file beyond the limits")
os.remove(big)

check.eq(api.RVK_PYRReleaseEnginObj(engine), 0.0, "release")
check.eq(api.RVK_PYRScanFile(engine, dir .. "/*"), -1.0, "scan after the release")
check.truthy(ctl.removetree(dir), "temporary folder removed")
check.done()
