-- A cloud library without "ReleaseObj" still gives working engines; their release unregisters
-- them with its error line and never hands the service back.
local check = require "check"
local ctl = require "hvfakectl"
local api = require "VorBaseApi"

local status, handle = api.RVK_CreateCloudEnginObj(1)
check.eq(status, 0.0, "creation")
ctl.set("expand:/f", "/f")
ctl.set("size:/f", "2")
check.eq(api.RVK_CloudScanFile(handle, "/f"), 0.0, "scan")
ctl.reset()
check.eq(api.RVK_ReleaseCloudEnginObj(handle), 0.0, "release")
check.list(check.logTexts(ctl.calls()), {
  "2 VorBaseApi [RVK_ReleaseCloudEnginObj]Enter RVK_ReleaseCloudEnginObj ...",
  "2 VorBaseApi [CCloudScanImpl::ReleaseScanObject]Enter ReleaseScanObject ...",
  "5 VorBaseApi [CCloudScanImpl::ReleaseScanObject]m_funReleaseObj is NULL.",
  "2 VorBaseApi [RVK_ReleaseCloudEnginObj]Leave RVK_ReleaseCloudEnginObj ...",
}, "release log lines")
check.eq(#check.filter(ctl.calls(), "VorCloudScan"), 0, "calls of the cloud library by the release")
ctl.set("expand:/f", "/f")
ctl.set("size:/f", "2")
check.eq(api.RVK_CloudScanFile(handle, "/f"), -1.0, "scan after the release")
check.truthy(select(2, api.RVK_CreateCloudEnginObj(1)) ~= handle, "the shared handle was cleared")
check.done()
