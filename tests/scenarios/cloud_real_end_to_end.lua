-- The module over the real base and cloud libraries, asking a verdict service on loopback:
-- the EICAR test file, a clean file and an unknown one, a list of 200 files in one list scan,
-- and a file above 100 MiB.
local check = require "check"
local ctl = require "hvfakectl"
local files = require "cloudfiles"
local sha1 = require "sha1"
local api = require "VorBaseApi"

local host = ctl.hostfolder()
local eicar = files.eicar()
check.eq(#eicar, 68, "EICAR test file length")
local clean, unknown = "just a clean text file\n", "nobody has seen this one\n"
local paths = {
  eicar = files.write(host .. "cloud-eicar.com", eicar),
  clean = files.write(host .. "cloud-clean.txt", clean),
  unknown = files.write(host .. "cloud-unknown.txt", unknown),
}
local verdicts = {{eicar, 3, "EICAR-Test-File", "virus"}, {clean, 1}}
local listed = {}
for i = 1, 200 do
  local bytes = string.format("list file %d\n", i)
  listed[i] = files.write(string.format("%scloud-list-%03d.txt", host, i), bytes)
  if i % 10 == 0 then verdicts[#verdicts + 1] = {bytes, 3, "Test.List." .. i, "trojan"} else verdicts[#verdicts + 1] = {bytes, 1} end
end
files.tell(verdicts)

local status, engine = api.RVK_CreateCloudEnginObj(0)
check.eq(status, 0.0, "engine created")

local cases = {
  {paths.eicar, 3, "EICAR-Test-File", "virus", 1},
  {paths.clean, 1, "", "", 0},
  {paths.unknown, 0, "", "", 0},
}
for _, c in ipairs(cases) do
  local s, json = api.RVK_CloudScanFile(engine, c[1])
  check.eq(s, 0.0, c[1] .. ": status")
  local expected = string.format('{\n    "viruses": [\n        {\n            "virus_level": %d,\n' ..
    '            "virus_sub_level": %d,\n            "virus_name": "%s",\n            "virus_class": "%s",\n' ..
    '            "file_path": "%s"\n        }\n    ],\n    "hit": %d\n}', c[2], c[2] == 3 and 3 or 0, c[3], c[4], c[1], c[5])
  check.eq(json, expected, c[1] .. ": JSON")
end

-- 200 files in one list scan: every file answered, several look-ups at once, the key sent.
local before = #files.requests()
local quoted = {}
for i, p in ipairs(listed) do quoted[i] = '"' .. p .. '"' end
local s, json = api.RVK_CloudScanFiles(engine, "[" .. table.concat(quoted, ", ") .. "]")
check.eq(s, 0.0, "list scan status")
check.eq(files.count(json, '"file_path": "[^"]*cloud%-list%-%d+%.txt"'), 200, "rows")
check.eq(files.count(json, '"virus_level": 3'), 20, "malicious rows")
check.eq(files.count(json, '"virus_level": 1'), 180, "clean rows")
check.truthy(json:find('"virus_name": "Test.List.200"', 1, true), "a name from the list")
check.truthy(json:find('"hit": 1\n}$'), "hit")
local requests = files.requests()
check.eq(#requests - before, 200, "requests of the list scan")
local most = 0
for i = before + 1, #requests do
  most = math.max(most, requests[i].inflight)
  check.eq(requests[i].key, "ok", "the API key of request " .. i)
end
check.truthy(most > 1, "look-ups in flight at once: " .. most)
local ports = {}
for i = before + 1, #requests do ports[requests[i].port] = true end
local connections = 0
for _ in pairs(ports) do connections = connections + 1 end
check.truthy(connections >= 1 and connections <= 4, "connections of the list scan, one a worker: " .. connections)

-- Copies of one file in a list are asked about once, and each gets the verdict.
before = #files.requests()
local copy = files.write(host .. "cloud-eicar-copy.com", eicar)
s, json = api.RVK_CloudScanFiles(engine, '["' .. paths.eicar .. '", "' .. copy .. '", "' .. paths.eicar .. '"]')
check.eq(s, 0.0, "list of copies status")
check.eq(files.count(json, '"virus_name": "EICAR%-Test%-File"'), 3, "a verdict for every copy")
check.eq(#files.requests() - before, 1, "requests for three copies of one file")
check.eq(requests[1].sha1, sha1.hex(eicar), "the service is asked by the SHA-1 of the file")

-- Above 100 MiB the file is hashed in part, with the notice on standard output.
local large = host .. "cloud-large.bin"
local f = assert(io.open(large, "wb"))
f:seek("set", 150 * 1024 * 1024 - 1)
f:write("x")
f:close()
files.made[#files.made + 1] = large
s, json = api.RVK_CloudScanFile(engine, large)
check.eq(s, 0.0, "large file status")
check.truthy(json:find('"virus_level": 0', 1, true), "large file unknown")

check.eq(api.RVK_ReleaseCloudEnginObj(engine), 0.0, "release")
local log = assert(io.open(host .. "local_log/hvbase.log", "rb")):read("a")
check.truthy(log:find("[CCloudScanImpl::ScanFiles]Leave ScanFiles ...", 1, true), "the engine's records in the log")
check.truthy(not log:find(assert(os.getenv("VORCLOUD_APIKEY")), 1, true), "the API key in the log")
files.cleanup()
check.done()
