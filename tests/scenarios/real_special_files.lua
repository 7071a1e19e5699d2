-- Pipes where the module keeps its files: logpath.dat, the results file, the saved log and the
-- base library's log. No call waits on one; the pipes get nothing, and what is written to
-- regular files afterwards is on disk byte for byte.
local check = require "check"

local hostfiles = require "hostfiles"
local run, read = hostfiles.run, hostfiles.read

-- All of them in place before the module is loaded, so that its first record meets them too.
local host = os.getenv("VOR_SCENARIO_FOLDER") .. "/"
local pipes = {"logpath.dat", "log/results.txt", "local_log/log.dat", "local_log/hvbase.log"}
run("cd '" .. host .. "' && rm -f logpath.dat && mkdir -p log local_log && mkfifo " .. table.concat(pipes, " "))
local api = require "VorBaseApi"

check.eq(api.RVK_SaveResult("a result"), -1.0, "result to a pipe")
check.eq(api.RVK_Save_log("a log line"), -1.0, "saved log to a pipe")
check.list({api.RVK_WriteFile(host .. "log/results.txt", "appended", 8, false)}, {-1.0, 0.0}, "append to a pipe")
check.list({api.RVK_WriteFile(host .. "log/results.txt", "replaced", 8, true)}, {-1.0, 0.0}, "replace a pipe")
for _, name in ipairs(pipes) do
  check.eq(run("stat -c %F '" .. host .. name .. "'"), "fifo\n", name .. " still a pipe")
end

-- The same places as regular files take whole lines.
run("cd '" .. host .. "' && rm -f log/results.txt local_log/log.dat")
check.eq(api.RVK_SaveResult("first"), 0.0, "result")
check.eq(api.RVK_SaveResult("second"), 0.0, "second result")
check.eq(api.RVK_Save_log("saved"), 0.0, "saved log")
check.eq(read(host .. "log/results.txt"), "first\nsecond\n", "results file")
check.eq(read(host .. "local_log/log.dat"), "saved\n", "saved log file")

run("cd '" .. host .. "' && rm -f " .. table.concat(pipes, " "))
check.done()
