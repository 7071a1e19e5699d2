-- No usable cloud library beside the host (none at all, or one without "CreateObj"): creation
-- fails with its log lines, and nothing stays registered.
local check = require "check"
local ctl = require "hvfakectl"
local api = require "VorBaseApi"

local r = table.pack(api.RVK_CreateCloudEnginObj(1))
check.eq(r.n, 2, "results")
check.eq(r[1], -1.0, "status")
check.eq(r[2], nil, "handle")
check.list(check.logTexts(ctl.calls()), {
  "2 VorBaseApi [RVK_CreateCloudEnginObj]Enter RVK_CreateCloudEnginObj ...",
  "2 VorBaseApi [CCloudScanImpl::CreateScanObject]Enter CreateScanObject ...",
  "5 VorBaseApi [CCloudScanImpl::CreateScanObject]m_funCreateObj is NULL.",
  "2 VorBaseApi [RVK_CreateCloudEnginObj]Leave RVK_CreateCloudEnginObj ...",
}, "log lines")
check.eq(api.RVK_ReleaseCloudEnginObj(12345), 0.0, "release of a handle that names nothing")
check.eq(#check.filter(ctl.calls(), "VorCloudScan"), 0, "calls of a cloud library")
check.done()
