-- Exhausted memory at every allocation point of one call of each function whose answer the
-- real base library gives the same from one run to the next: the file queries and changes,
-- the enumerations, the saves, a process path and the user list, on a temporary folder of real
-- files (lib/faultrun.lua tells how). The process, connection, service and web-service lists
-- change between runs on a live host, and the engines need their own libraries: those run over
-- the doubles in fault_injection.lua.
local check = require "check"
local ctl = require "hvfakectl"
local api = require "VorBaseApi"
local faultrun = require "faultrun"
local hostfiles = require "hostfiles"

check.truthy(fault.module("VorBaseApi"), "the module is among the loaded objects")

local root = os.tmpname()
os.remove(root)
local function sh(command) return hostfiles.run(command) end
local make = hostfiles.write
sh("mkdir -p '" .. root .. "/tree/sub/deeper'")
make(root .. "/a.txt", "the file the queries ask about\n")
make(root .. "/rights.txt", "x")
sh("chmod 0640 '" .. root .. "/rights.txt'")
for i = 1, 12 do make(string.format("%s/tree/%s/file-%02d.txt", root, i % 2 == 0 and "sub" or "sub/deeper", i), "x") end
make(root .. "/tree/top.txt", "top")

-- The base library's log file, read from where the last run left it.
api.RVK_PathIsDir(root)
local logFile = ctl.hostfolder() .. "local_log/hvbase.log"
local logOffset = 0
local function setup()
  local f = io.open(logFile, "rb")
  logOffset = f and f:seek("end") or 0
  if f then f:close() end
end
local function logOf(fn)
  local out = {}
  local f = io.open(logFile, "rb")
  if not f then return out end
  f:seek("set", logOffset)
  local text = f:read("a")
  f:close()
  local marker = "] VorBaseApi: [" .. fn .. "]"
  for line in text:gmatch("[^\n]+") do
    local at = line:find(marker, 1, true)
    if at then
      local level = line:sub(1, at - 1):match("%[(%d)$")
      if level then out[#out + 1] = level .. " " .. line:sub(at + #marker) end
    end
  end
  return out
end

function onEntry(name, path, flag) return #name > 0 and 1 or 0 end

local F = table.pack
local cases = {
  {fn = "RVK_WriteFile", args = {root .. "/written.txt", "hello, file", 5, true}, fail = F(-1.0, 0.0), text = "WriteFile failed."},
  {fn = "RVK_DeleteFile", fail = F(-1.0), text = "DeleteFile failed.",
   args = function() make(root .. "/deleted.txt", "x"); return {root .. "/deleted.txt"} end},
  {fn = "RVK_SetFileAuth", args = {root .. "/a.txt", "0644"}, fail = F(-1.0), text = "SetFileInfo failed."},
  {fn = "RVK_GetFileAuth", args = {root .. "/rights.txt"}, fail = F(-1.0, ""), text = "GetFileInfo failed."},
  {fn = "RVK_GetFileSize", args = {root .. "/a.txt", 7}, fail = F(-1.0, 7.0)},
  {fn = "RVK_PathIsDir", args = {root .. "/tree/sub"}, fail = F(-1.0, false)},
  {fn = "RVK_PathIsFile", args = {root .. "/a.txt"}, fail = F(-1.0, false)},
  {fn = "RVK_CopyFile", args = {root .. "/a.txt", root .. "/copy-of-a.txt", true}, fail = F(-1.0), text = "CopyFile failed."},
  {fn = "RVK_RemoveDirectory", fail = F(-1.0), text = "RemoveDirectory failed.",
   args = function() sh("mkdir -p '" .. root .. "/gone/in'"); make(root .. "/gone/in/f", "x"); return {root .. "/gone"} end},
  {fn = "RVK_CopyDir", fail = F(-1.0), text = "CopyDirectory failed.",
   args = function() sh("rm -rf '" .. root .. "/tree2'"); return {root .. "/tree", root .. "/tree2", true} end},
  {fn = "RVK_EnumFiles", args = {root .. "/tree", "", -1}, fail = F(-1.0, nil), text = "EnumFiles failed."},
  {fn = "RVK_EnumFilesEx", args = {root .. "/tree", "", -1, "onEntry"}, fail = F(-1.0), text = "EnumFilesEx failed."},
  {fn = "RVK_GetFileHash", args = {root .. "/a.txt"}, fail = F(-1.0, ""), text = "GetFileInfo failed."},
  {fn = "RVK_IsFileExist", args = {root .. "/a.txt"}, fail = F(-1.0, false)},
  {fn = "RVK_GetFullPathByPid", args = {ctl.pid()}, fail = F(-1.0, "")},
  {fn = "RVK_GetUserList", args = {}, fail = F(-1.0, nil), text = "EnumUsers failed."},
  {fn = "RVK_SaveResult", args = {"a result line of the script"}, fail = F(-1.0), logs = false},
  {fn = "RVK_Save_log", args = {"a log line of the script"}, fail = F(-1.0), logs = false},
}

local _, problems = faultrun.run(api, cases, setup, logOf)
check.eq(#problems, 0, "calls that answered otherwise")
sh("rm -rf '" .. root .. "'")
check.done()
