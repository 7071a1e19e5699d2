-- A first inspection of this host through the module: a few file operations in a temporary
-- file, then a short host report (processes, listening TCP ports, users).
local api = require "VorBaseApi"

local count = 0
for _ in pairs(api) do count = count + 1 end
print(string.format("VorBaseApi loaded: %d functions", count))

local function ok(status) return status == 0 and "ok" or "failed" end

-- Files -------------------------------------------------------------------------------------
print("\n== Files")
local file = os.tmpname()
local copy = file .. ".copy"
local text = "VorBaseApi demo line\n"
local status, written = api.RVK_WriteFile(file, text, #text, true)
print(string.format("write %s: %s, %d bytes", file, ok(status), written))
status = api.RVK_WriteFile(file, text, #text, false)
print(string.format("append: %s", ok(status)))
local _, size = api.RVK_GetFileSize(file, -1)
print(string.format("size: %d bytes", size))
local hashStatus, md5 = api.RVK_GetFileHash(file)
print(string.format("MD5: %s (%s)", md5, ok(hashStatus)))
status = api.RVK_CopyFile(file, copy, true)
print(string.format("copy to %s: %s", copy, ok(status)))
local _, auth = api.RVK_GetFileAuth(copy)
print(string.format("access rights of the copy: %s", auth))
print(string.format("delete both: %s, %s", ok(api.RVK_DeleteFile(copy)), ok(api.RVK_DeleteFile(file))))
os.remove(copy)  -- in case the module could not
os.remove(file)
print(string.format("results file line: %s", ok(api.RVK_SaveResult("demo run at " .. os.date("%Y-%m-%d %H:%M:%S")))))

-- Host report ---------------------------------------------------------------------------------
print("\n== Processes")
local procStatus, processes = api.RVK_EnumProc(0)
if procStatus == 0 then
  print(string.format("%d processes; the first five:", #processes))
  for i = 1, math.min(5, #processes) do
    local row = processes[i]
    print(string.format("  pid %-7s parent %-7s user %-10s %s", row[2], row[1], row[4], row[7] ~= "" and row[7] or row[0]))
  end
else
  print("process list not available")
end

print("\n== Listening TCP ports")
local tcpStatus, tcp = api.RVK_GetTcpInfo()
if tcpStatus == 0 then
  local listening = 0
  for _, row in ipairs(tcp) do
    if row[0] == "LISTEN" then
      listening = listening + 1
      -- An IPv6 address holds ':' itself: it goes in brackets, as in [::1]:8080.
      local address = row[1]:find(":", 1, true) and "[" .. row[1] .. "]" or row[1]
      print(string.format("  %s:%s  pid %s %s", address, row[2], row[5], row[6]))
    end
  end
  if listening == 0 then print("  none") end
else
  print("connection list not available")
end

print("\n== Users")
local userStatus, users = api.RVK_GetUserList()
if userStatus == 0 then
  local names = {}
  for name in users:gmatch('"name": "([^"]*)"') do names[#names + 1] = name end
  print(string.format("%d accounts: %s", #names, table.concat(names, ", ")))
else
  print("user list not available")
end
