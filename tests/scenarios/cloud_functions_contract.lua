-- The four cloud functions over both doubles: their arguments, results, log texts and prints.
local check = require "check"
local ctl = require "hvfakectl"
local api = require "VorBaseApi"

local function since(mark) local all = ctl.calls(); return table.move(all, mark + 1, #all, 1, {}) end
local function eqResults(results, expected, what)
  local n = expected.n or #expected
  check.eq(results.n, n, what .. ": number of results")
  for i = 1, n do check.eq(results[i], expected[i], what .. ": result " .. i) end
end

-- Fewer than two arguments: the failure values at once, the entry text only, no context.
for _, case in ipairs({{api.RVK_CloudScanFile, "RVK_CloudScanFile", {7}},
                       {api.RVK_CloudScanFiles, "RVK_CloudScanFiles", {}}}) do
  local mark = #ctl.calls()
  eqResults(table.pack(case[1](table.unpack(case[3]))), table.pack(-1.0, nil), case[2] .. " short")
  check.list(check.logTexts(since(mark)), {"2 VorBaseApi [" .. case[2] .. "]Enter " .. case[2] .. " ..."}, case[2] .. " short logs")
end
check.eq(#check.filter(ctl.calls(), "CreateObject id.hv.file.info.001"), 0, "context built by a short call")

-- Creation: () and 0 make new engines, 1 shares one, only the low 32 bits of the mode count.
local r = table.pack(api.RVK_CreateCloudEnginObj())
check.eq(r.n, 2, "create results")
check.eq(r[1], 0.0, "create status")
check.eq(math.type(r[2]), "integer", "the handle is an integer")
check.truthy(r[2] > 0, "handle above 0")
local plain = r[2]
check.truthy(select(2, api.RVK_CreateCloudEnginObj(0)) ~= plain, "mode 0 makes another engine")
local _, shared = api.RVK_CreateCloudEnginObj(1)
check.eq(select(2, api.RVK_CreateCloudEnginObj(1)), shared, "mode 1 again")
check.eq(select(2, api.RVK_CreateCloudEnginObj((1 << 32) + 1)), shared, "a mode whose low bits are 1")
check.truthy(select(2, api.RVK_CreateCloudEnginObj(1 << 32)) ~= shared, "a mode whose low bits are 0")

-- One file: the option's low 32 bits reach the service; the JSON comes back as text.
ctl.set("expand:/t", "/t")
ctl.set("size:/t", "12")
ctl.set("cloud:verdict", "result.cloud.file_level=3\nresult.cloud.sub_level=2\nresult.virus_name=Eicar\n" ..
  "result.virus_class=virus\nfile.path=/t")
for _, case in ipairs({{nil, "0"}, {7, "7"}, {1 << 32, "0"}, {(1 << 32) + 5, "5"}, {-1, "-1"}}) do
  local mark = #ctl.calls()
  local results = table.pack(api.RVK_CloudScanFile(plain, "/t", case[1]))
  check.eq(results.n, 2, "scan results")
  check.eq(results[1], 0.0, "scan status")
  check.truthy(results[2]:find('"virus_name": "Eicar"', 1, true) and results[2]:find('"hit": 1\n}$'), "scan JSON")
  local scans = {}
  for _, line in ipairs(since(mark)) do
    local option = line:match("^VorCloudScan service#%d+%.Scan data#%d+ (%S+)$")
    if option then scans[#scans + 1] = option end
  end
  check.list(scans, {case[2]}, "option " .. tostring(case[1]))
end
local mark = #ctl.calls()
api.RVK_CloudScanFile(plain, "/t")
check.list(check.logTexts(since(mark)), {
  "2 VorBaseApi [RVK_CloudScanFile]Enter RVK_CloudScanFile ...",
  "2 VorBaseApi [CCloudScanImpl::ScanFile]Enter ScanFile ...",
  "2 VorBaseApi [CCloudScanImpl::ScanFile]Leave ScanFile ...",
  "2 VorBaseApi [RVK_CloudScanFile]Leave RVK_CloudScanFile ...",
}, "scan logs")

-- Failures answer -1 and nil with the exit text; the lines of the helper go to standard output.
ctl.set("expand:/empty", "")
local failures = {
  {api.RVK_CloudScanFiles, "RVK_CloudScanFiles", {plain, "[]"}},       -- "There is no file to scan."
  {api.RVK_CloudScanFiles, "RVK_CloudScanFiles", {plain, "{}"}},
  {api.RVK_CloudScanFiles, "RVK_CloudScanFiles", {plain, "not json"}},
  {api.RVK_CloudScanFiles, "RVK_CloudScanFiles", {plain, string.rep("[", 1000000)}},  -- no stack overflow
  {api.RVK_CloudScanFile, "RVK_CloudScanFile", {plain, "/empty"}},     -- "The target file path is incorrect."
  {api.RVK_CloudScanFile, "RVK_CloudScanFile", {plain, {}}},          -- no text
  {api.RVK_CloudScanFile, "RVK_CloudScanFile", {plain + 16, "/t"}},    -- an unregistered handle
}
for i, case in ipairs(failures) do
  local m = #ctl.calls()
  eqResults(table.pack(case[1](table.unpack(case[3]))), table.pack(-1.0, nil), "failure " .. i)
  local texts = check.logTexts(since(m))
  check.eq(texts[#texts], "2 VorBaseApi [" .. case[2] .. "]Leave " .. case[2] .. " ...", "failure " .. i .. " exit text")
end

-- A list with a number, null and one path scans that path.
ctl.set("expand:/a", "/a")
ctl.set("size:/a", "3")
ctl.set("cloud:verdict:/a", "result.cloud.file_level=1\nfile.path=/a")
local status, json = api.RVK_CloudScanFiles(shared, '[1, null, "/a"]', 4)
check.eq(status, 0.0, "list status")
check.truthy(json:find('"file_path": "/a"', 1, true) and json:find('"hit": 0\n}$') and not json:find("/t", 1, true), "list JSON")

-- Release: one result; unknown handles and no argument succeed; a released handle scans no more.
check.eq(select("#", api.RVK_ReleaseCloudEnginObj(plain)), 1, "release results")
eqResults(table.pack(api.RVK_ReleaseCloudEnginObj(plain)), {0.0}, "release again")
eqResults(table.pack(api.RVK_ReleaseCloudEnginObj()), {0.0}, "release without argument")
eqResults(table.pack(api.RVK_CloudScanFile(plain, "/t")), table.pack(-1.0, nil), "scan with a released handle")
eqResults(table.pack(api.RVK_ReleaseCloudEnginObj(shared)), {0.0}, "release the shared engine")
check.truthy(select(2, api.RVK_CreateCloudEnginObj(1)) ~= shared, "a new shared engine after the release")
check.eq(#check.filter(ctl.calls(), "VorCloudScan ERROR"), 0, "misuse of the cloud library's objects")
check.done()
