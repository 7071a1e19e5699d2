-- The local scan engine: a folder holding the standard anti-virus test file and a clean file,
-- scanned through one engine; the findings JSON as the module hands it back.
-- Usage: vorlua scan_demo.lua <empty folder>   (make demo passes a fresh temporary folder)
local api = require "VorBaseApi"

local dir = arg[1]
if not dir then
  io.stderr:write("usage: vorlua scan_demo.lua <empty folder>\n")
  os.exit(2)
end

-- The test file is put together here, so that this script is not one itself.
local function write(path, text)
  local file = assert(io.open(path, "wb"))
  file:write(text)
  file:close()
end
write(dir .. "/eicar.com", "X5O!P%@AP[4\\PZX54(P^)7CC)7}$" .. "EICAR-STANDARD-ANTIVIRUS" .. "-TEST-FILE!$H+H*")
write(dir .. "/clean.txt", "nothing to see here\n")

print("\n== Local scan engine")
local status, engine = api.RVK_PYRCreateEnginObj(1)
if status ~= 0 then
  print("no engine: dll/libpyrcore.so or its signatures/ beside the host are missing")
  os.exit(1)
end
print(string.format("engine %d; archives on: %s", engine, api.RVK_PYRSetConfig(engine, 5, 1) == 0 and "ok" or "refused"))
local target = dir .. "/*"
print("scanning " .. target)
local scanStatus, findings = api.RVK_PYRScanFile(engine, target)
if scanStatus == 0 then
  print(findings)
else
  print("the scan failed (see the lines above)")
end
print(string.format("release: %s", api.RVK_PYRReleaseEnginObj(engine) == 0 and "ok" or "failed"))
os.remove(dir .. "/eicar.com")
os.remove(dir .. "/clean.txt")
