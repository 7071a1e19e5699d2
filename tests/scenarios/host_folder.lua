-- The host folder is the folder of the running host, ending in the platform's separator: the
-- host looks there first for C modules, and the module finds its base library there.
local check = require "check"
local ctl = require "hvfakectl"

local separator = package.config:sub(1, 1)
local suffix = check.suffix
local folder = ctl.hostfolder()
check.eq(folder:sub(-1), separator, "last character of the host folder")

-- The same folder as the one the runner started the host in, in the platform's own spelling
-- (a drive letter and backslashes on Windows).
local plain = folder:gsub("^%a:", ""):gsub("\\", "/")
check.eq(plain, os.getenv("VOR_SCENARIO_FOLDER") .. "/", "host folder")

check.eq(package.cpath:sub(1, #folder + #suffix + 2), folder .. "?" .. suffix .. ";", "start of package.cpath")
check.eq(package.searchpath("VorBaseApi", package.cpath), folder .. "VorBaseApi" .. suffix, "module found")

check.eq(ctl.loaded(), false, "base library before require")
local api = require "VorBaseApi"
check.eq(type(api), "table", "module table")
check.eq(ctl.loaded(), true, "base library from the host folder after require")
check.list(ctl.calls(), {"loaded"}, "calls of the double")
check.done()
