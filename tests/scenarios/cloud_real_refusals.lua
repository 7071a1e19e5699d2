-- Over the real libraries: a service that refuses the key (401), or that is not there at all,
-- fails three scans; from then on nothing is asked any more, while engines are still made and
-- given back.
local check = require "check"
local ctl = require "hvfakectl"
local files = require "cloudfiles"
local api = require "VorBaseApi"

local host = ctl.hostfolder()
local path = files.write(host .. "cloud-refused.txt", "refused\n")
files.tell({{"refused\n", 3, "Known.Bad", "virus"}})
local _, engine = api.RVK_CreateCloudEnginObj(1)
for i = 1, 3 do
  local s, json = (i == 2 and api.RVK_CloudScanFiles or api.RVK_CloudScanFile)(engine, i == 2 and '["' .. path .. '"]' or path)
  check.eq(s, -1.0, "failing scan " .. i)
  check.eq(json, nil, "failing scan " .. i .. " JSON")
end
local asked = #files.requests()
if os.getenv("VORCLOUD_APIKEY") then
  -- The service is there and refuses the key: three requests, each answered 401.
  check.eq(asked, 3, "requests with the wrong key")
  for _, r in ipairs(files.requests()) do
    check.eq(r.status, 401, "answer to a wrong key")
    check.eq(r.key, "wrong", "the key the service saw")
  end
else
  check.eq(asked, 0, "requests to a stopped service")
end
local status, later = api.RVK_CreateCloudEnginObj(0)
check.eq(status, 0.0, "creation after three failures")
for _, h in ipairs({engine, later}) do
  check.eq(api.RVK_CloudScanFile(h, path), -1.0, "refused single scan")
  check.eq(api.RVK_CloudScanFiles(h, '["' .. path .. '"]'), -1.0, "refused list scan")
end
check.eq(#files.requests(), asked, "requests after the third failure")
for _, h in ipairs({engine, later}) do check.eq(api.RVK_ReleaseCloudEnginObj(h), 0.0, "release") end

-- The real log tells the failures from the refusals.
local log = assert(io.open(host .. "local_log/hvbase.log", "rb")):read("a")
check.eq(files.count(log, "%[CCloudScanImpl::ScanFile%]Scan file failed%."), 2, "failed single scans")
check.eq(files.count(log, "%[CCloudScanImpl::ScanFiles%]Scan files failed%."), 1, "failed list scans")
check.eq(files.count(log, "m_pCloudService is NULL or failed 3 times%."), 4, "refusals")
local key = os.getenv("VORCLOUD_APIKEY")
check.truthy(key == nil or not log:find(key, 1, true), "the API key in the log")
files.cleanup()
check.done()
