-- Every failure the base library answers leaves its cause in the library's own log at level 5:
-- the operation, the path and the system's error text, never the content of a file.
local check = require "check"
local api = require "VorBaseApi"

local hostfiles = require "hostfiles"
local run, read = hostfiles.run, hostfiles.read

local host = os.getenv("VOR_SCENARIO_FOLDER") .. "/"
local logfile = os.getenv("HVBASE_LOG_FILE") or (host .. "local_log/hvbase.log")
local root = os.tmpname()
os.remove(root)
run("mkdir -p '" .. root .. "/src' '" .. root .. "/folder' && mkfifo '" .. root .. "/src/pipe'")
api.RVK_WriteFile(root .. "/file", "x", 1, true)

local cases = {
  {function() return api.RVK_WriteFile(root .. "/missing/x", "a secret text", 13, true) end,
   "WriteFile '" .. root .. "/missing/x': No such file or directory"},
  {function() return api.RVK_WriteFile(root .. "/folder", "a secret text", 13, false) end,
   "WriteFile '" .. root .. "/folder': Is a directory"},
  {function() return api.RVK_DeleteFile(root .. "/missing") end,
   "DeleteFile '" .. root .. "/missing': No such file or directory"},
  {function() return api.RVK_SetFileAuth(root .. "/file", "9") end,
   "SetFileInfo auth (not 1 to 4 octal digits) '" .. root .. "/file': Invalid argument"},
  {function() return api.RVK_CopyFile(root .. "/missing", root .. "/copy") end,
   "CopyFile '" .. root .. "/missing' -> '" .. root .. "/copy': No such file or directory"},
  {function() return api.RVK_CopyFile(root .. "/file", root .. "/folder/", true) end,
   "CopyFile '" .. root .. "/file' -> '" .. root .. "/folder/': Is a directory"},
  {function() return api.RVK_CopyDir(root .. "/src", root .. "/copy") end,
   "CopyDirectory '" .. root .. "/src' -> '" .. root .. "/copy': Invalid argument"},
  {function() return api.RVK_RemoveDirectory(root .. "/file") end,
   "RemoveDirectory '" .. root .. "/file': Not a directory"},
  {function() return api.RVK_GetFileHash(root .. "/folder") end,
   "GetFileInfo MD5 '" .. root .. "/folder': Is a directory"},
}
for i, case in ipairs(cases) do
  local status = case[1]()
  check.eq(status, -1.0, "status of case " .. i)
  local log = read(logfile) or ""
  local found = false
  for line in log:gmatch("[^\n]+") do
    if line:find("[5] HvBase: " .. case[2], 1, true) and line:sub(-#case[2]) == case[2] then found = true end
  end
  check.truthy(found, "cause of case " .. i .. " (" .. case[2] .. ") in the log:\n" .. log)
end
check.eq((read(logfile) or ""):find("a secret text", 1, true), nil, "no file content in the log")

-- A query that finds nothing has answered and leaves no record; a success leaves none either.
local before = read(logfile)
check.list({api.RVK_IsFileExist(root .. "/missing")}, {-1.0, false}, "missing entry")
check.list({api.RVK_WriteFile(root .. "/file", "y", 1, false)}, {0.0, 1.0}, "append")
local after = read(logfile)
check.eq(after:sub(1, #before), before, "log kept")
check.eq(after:sub(#before + 1):find("[5] HvBase", 1, true), nil, "no failure record for answers")

run("rm -rf '" .. root .. "'")
check.done()
