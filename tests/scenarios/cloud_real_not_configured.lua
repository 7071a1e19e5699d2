-- The real cloud library with no service configured (no VORCLOUD_URL, no VorCloudScan.conf):
-- no engine, and the reason in the log.
local check = require "check"
local ctl = require "hvfakectl"
local api = require "VorBaseApi"

local r = table.pack(api.RVK_CreateCloudEnginObj(0))
check.eq(r.n, 2, "results")
check.eq(r[1], -1.0, "status")
check.eq(r[2], nil, "handle")
local log = assert(io.open(ctl.hostfolder() .. "local_log/hvbase.log", "rb")):read("a")
check.truthy(log:find("[CCloudScanImpl::CreateScanObject]Create object failed.", 1, true), "the failure in the log")
check.eq(api.RVK_ReleaseCloudEnginObj(0), 0.0, "release of handle 0")
check.done()
