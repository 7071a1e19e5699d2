-- The cloud scan: ask a hash-verdict service about two files, the EICAR test file and a clean
-- one, and print what comes back.
--
-- `make demo` runs this beside the small verdict service of the repository on loopback (through
-- tools/verdict-service's driver), and the script first tells that service what it knows about
-- its two files. Pointed at a real service instead, it asks that one:
--     VORCLOUD_URL=https://www.virustotal.com VORCLOUD_APIKEY=<your key> build/bin/vorlua examples/cloud_demo.lua
local folder = (arg and arg[0] or ""):match("^(.*)/") or "."
package.path = folder .. "/lib/?.lua;" .. package.path
local sha1 = require "sha1"
local api = require "VorBaseApi"

print("\n== Cloud scan")
if not os.getenv("VORCLOUD_URL") then
  print("no verdict service (set VORCLOUD_URL, or run `make demo`)")
  return
end

-- The EICAR test file: 68 harmless bytes that every scanner knows as a test virus, put
-- together here from pieces.
local eicar = table.concat({"X5O!P%@AP[4\\PZX54(P^)7CC)7}$", "EICAR-", "STANDARD-", "ANTIVIRUS-", "TEST-", "FILE!", "$H+H*"})
local clean = "A clean file: nothing to see here.\n"

local function temporary(bytes)
  local path = os.tmpname()
  local f = assert(io.open(path, "wb"))
  f:write(bytes)
  f:close()
  return path
end
local eicarPath, cleanPath = temporary(eicar), temporary(clean)

-- The local service reads its verdicts from this file (a real service knows them already).
local verdicts = os.getenv("VORCLOUD_VERDICTS")
if verdicts then
  local f = assert(io.open(verdicts, "wb"))
  f:write(sha1.hex(eicar), ",3,EICAR-Test-File,virus\n", sha1.hex(clean), ",1,,\n")
  f:close()
end

local status, engine = api.RVK_CreateCloudEnginObj(0)
if status ~= 0 then
  print("no cloud engine (is VorCloudScan.so beside the host?)")
else
  for _, case in ipairs({{"the EICAR test file", eicarPath}, {"a clean file", cleanPath}}) do
    local ok, json = api.RVK_CloudScanFile(engine, case[2])
    print(string.format("Cloud scan of %s (%s): status %d", case[1], case[2], ok))
    print(json or "(no answer)")
  end
  local ok, json = api.RVK_CloudScanFiles(engine, string.format('["%s", "%s"]', eicarPath, cleanPath))
  print(string.format("Both in one list scan: status %d", ok))
  print(json or "(no answer)")
  api.RVK_ReleaseCloudEnginObj(engine)
end
os.remove(eicarPath)
os.remove(cleanPath)
