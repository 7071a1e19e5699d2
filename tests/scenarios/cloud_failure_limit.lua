-- The third failed service scan of the process turns cloud scanning off, in every engine and in
-- engines made later, while creating and releasing engines go on working.
local check = require "check"
local ctl = require "hvfakectl"
local api = require "VorBaseApi"

local REFUSED = "5 VorBaseApi [CCloudScanImpl::%s]m_pCloudService is NULL or failed 3 times."
ctl.set("expand:/f", "/f")
ctl.set("size:/f", "9")
ctl.set("cloud:scan", "000")  -- the service fails its next three scans
local _, first = api.RVK_CreateCloudEnginObj(0)
local _, second = api.RVK_CreateCloudEnginObj(0)
local attempts = {{api.RVK_CloudScanFile, first, "/f"}, {api.RVK_CloudScanFiles, second, '["/f"]'},
                  {api.RVK_CloudScanFile, second, "/f"}}
for i, a in ipairs(attempts) do
  local status, json = a[1](a[2], a[3])
  check.eq(status, -1.0, "failing scan " .. i)
  check.eq(json, nil, "failing scan " .. i .. " JSON")
end
check.eq(#check.filter(ctl.calls(), "id.hv.log.info.001#3 5 VorBaseApi [CCloudScanImpl::ScanFile]Scan file failed."), 2, "file failures")
check.eq(#check.filter(ctl.calls(), "id.hv.log.info.001#3 5 VorBaseApi [CCloudScanImpl::ScanFiles]Scan files failed."), 1, "list failures")

-- The service would answer now, but nothing reaches it any more.
ctl.reset()
ctl.set("expand:/f", "/f")
ctl.set("size:/f", "9")
local status, later = api.RVK_CreateCloudEnginObj(0)
check.eq(status, 0.0, "creation after the limit")
for _, a in ipairs({{api.RVK_CloudScanFile, first, "/f", "ScanFile"}, {api.RVK_CloudScanFiles, later, '["/f"]', "ScanFiles"},
                    {api.RVK_CloudScanFile, later, "/f", "ScanFile"}}) do
  local s, json = a[1](a[2], a[3])
  check.eq(s, -1.0, "refused " .. a[4])
  check.eq(json, nil, "refused " .. a[4] .. " JSON")
end
local calls = ctl.calls()
check.eq(#check.filter(calls, "VorCloudScan service"), 0, "calls on a service after the limit")
check.eq(#check.filter(calls, "id.hv.log.info.001#3 " .. REFUSED:format("ScanFile")), 2, "refusals of single scans")
check.eq(#check.filter(calls, "id.hv.log.info.001#3 " .. REFUSED:format("ScanFiles")), 1, "refusals of list scans")
check.eq(#check.filter(calls, "id.calc.0001#3 /f"), 3, "the files are still hashed before the refusal")
for _, h in ipairs({first, second, later}) do check.eq(api.RVK_ReleaseCloudEnginObj(h), 0.0, "release after the limit") end
check.done()
