-- A host folder of more than 300 characters is used whole: the host finds the module there,
-- the module its base library, and the results and the saved log go there. Nothing is loaded
-- from or written to the folder that the path cut at 260 characters would name.
local check = require "check"
local folder = os.getenv("VOR_SCENARIO_FOLDER") .. "/"
local decoy = os.getenv("VOR_DECOY_FOLDER") .. "/"
check.truthy(#folder > 300, "a host folder of " .. #folder .. " characters")
check.eq(folder:sub(1, #decoy), decoy, "the cut folder is a parent of the host folder")

check.eq(package.searchpath("VorBaseApi", package.cpath), folder .. "VorBaseApi" .. check.suffix, "module found")
local api = require "VorBaseApi"
-- Only the real base library of the host folder answers this: the double in the cut folder
-- knows nothing of /etc/passwd.
check.list({api.RVK_IsFileExist("/etc/passwd")}, {0.0, true}, "a file of the host")
check.eq(api.RVK_SaveResult("deep result"), 0.0, "save a result")
check.eq(api.RVK_Save_log("deep log"), 0.0, "save a log line")

local read = require("hostfiles").read
check.eq(read(folder .. "log/results.txt"), "deep result\n", "results in the host folder")
check.eq(read(folder .. "local_log/log.dat"), "deep log\n", "saved log in the host folder")
for _, name in ipairs({"log", "local_log"}) do
  check.list({api.RVK_PathIsDir(decoy .. name)}, {-1.0, false}, name .. " not in the cut folder")
end
check.done()
