-- Eight Lua states on eight threads of one process each append 10,000 lines to the results
-- file while others ask for its size: the file ends with exactly 80,000 whole lines.
local check = require "check"
local ctl = require "hvfakectl"
local api = require "VorBaseApi"
local host = ctl.hostfolder()
local results = host .. "log/results.txt"
os.remove(results)
api.RVK_IsFileExist(results)  -- builds the context, and with it the results folder

local outcomes = ctl.parallel([[
  local api = require "VorBaseApi"
  local failed = 0
  if worker % 2 == 0 then
    -- a querying thread
    for i = 1, 2000 do
      local status = api.RVK_GetFileSize("]] .. results .. [[", -1)
      if status ~= 0 then failed = failed + 1 end
    end
    return "queries failed " .. failed
  end
  local line = string.format("worker %02d line ", worker)
  for i = 1, 10000 do
    if api.RVK_SaveResult(line .. string.format("%05d", i) .. " end") ~= 0 then failed = failed + 1 end
  end
  return "saves failed " .. failed
]], 16)
for i, outcome in ipairs(outcomes) do
  check.eq(outcome[2], nil, "error in worker " .. i)
  check.eq(outcome[1], (i % 2 == 0 and "queries" or "saves") .. " failed 0", "worker " .. i)
end

local file = io.open(results, "rb")
check.truthy(file, "results file")
local count, perWorker = 0, {}
for line in file:lines() do
  local worker, index = line:match("^worker (%d%d) line (%d%d%d%d%d) end$")
  check.truthy(worker, "a whole line: " .. line)
  count = count + 1
  perWorker[worker] = (perWorker[worker] or 0) + 1
end
file:close()
check.eq(count, 80000, "lines in the results file")
for w = 1, 15, 2 do check.eq(perWorker[string.format("%02d", w)], 10000, "lines of worker " .. w) end
os.remove(results)
check.done()
