-- The host runs from a folder whose path holds spaces and characters that no ANSI code page
-- has. What takes the folder in its wide form reaches it: the base library, the results and
-- log files through the base library, the cloud library. What takes a narrow path does not:
-- the host's own package.cpath entry, logpath.dat (read with fopen) and the local engine
-- library (loaded by its narrow path), so the engine cannot be created there.
local check = require "check"

-- The folder as the build wrote it (UTF-8, POSIX form); the host was started in it.
local file = assert(io.open("folder.txt", "rb"), "folder.txt in the current folder")
local folder = file:read("a")
file:close()
check.truthy(folder:find(" ", 1, true) and folder:find("\xE6\x97\xA5", 1, true), "a folder with spaces and Japanese")

-- Only Lua's entry for the current folder finds the module: the host's entry for its own
-- folder was made from the narrow form, which has lost those characters.
check.eq(package.searchpath("VorBaseApi", package.cpath), ".\\VorBaseApi.dll", "where the module is found")
local ctl = require "hvfakectl"
check.truthy(ctl.hostfolder():find("?", 1, true), "the narrow host folder stands in '?' for what it cannot hold")

-- logpath.dat, which would send the results elsewhere, cannot be opened by its narrow path.
local logpath = assert(io.open("logpath.dat", "wb"))
logpath:write("C:\\elsewhere\\")
logpath:close()

local api = require "VorBaseApi"
check.eq(ctl.loaded(), true, "the base library, loaded by its wide path")

-- The first call builds the context; the results file is named in full, in the wide form.
check.eq(api.RVK_SaveResult("line"), 0.0, "a saved result")
local function plain(path) return (path:gsub("^%a:", ""):gsub("\\", "/")) end
local saved
for _, line in ipairs(ctl.calls()) do
  local path = line:match("^id%.hv%.file%.info%.001#2 (.-) %[line\n%] 5 false$")
  if path then saved = path end
end
check.eq(saved and plain(saved), folder .. "/log/results.txt", "the results file, under the host folder")

-- The engine library lies in dll\ but is loaded by its narrow path: no local engine here.
check.eq((api.RVK_PYRCreateEnginObj(0)), -1.0, "a local engine in this folder")
check.eq(ctl.engine_alive(), nil, "the engine library was never loaded")
-- The cloud library is loaded by its wide path.
local status, cloud = api.RVK_CreateCloudEnginObj(0)
check.eq(status, 0.0, "a cloud engine in this folder")
check.eq(api.RVK_ReleaseCloudEnginObj(cloud), 0.0, "its release")

os.remove("logpath.dat")
check.done()
