-- Eight Lua states on eight threads of one process each save 2,000 lines while four more ask
-- for file sizes: the base library receives every line once, whole, in each thread's order.
local check = require "check"
local ctl = require "hvfakectl"
local api = require "VorBaseApi"
local results = ctl.hostfolder() .. "log/results.txt"  -- the relative text as it stands
check.eq(api.RVK_IsFileExist(results), 0.0, "a query that builds the context")

local LINES = 2000
local outcomes = ctl.parallel(string.format([[
  local api = require "VorBaseApi"
  local failed = 0
  if worker > 8 then
    for i = 1, 250 do
      if api.RVK_GetFileSize(%q) ~= 0 then failed = failed + 1 end
    end
    return "queries failed " .. failed
  end
  local line = string.format("worker %%02d line ", worker)
  for i = 1, %d do
    if api.RVK_SaveResult(line .. string.format("%%05d", i) .. " end") ~= 0 then failed = failed + 1 end
  end
  return "saves failed " .. failed
]], results, LINES), 12)
for i, outcome in ipairs(outcomes) do
  check.eq(outcome[2], nil, "error in worker " .. i)
  check.eq(outcome[1], (i > 8 and "queries" or "saves") .. " failed 0", "worker " .. i)
end

local prefix = "id.hv.file.info.001#2 " .. results .. " ["
local last, count = {}, 0
for _, call in ipairs(ctl.calls()) do
  if call:sub(1, #prefix) == prefix then
    local worker, index = call:sub(#prefix + 1):match("^worker (%d%d) line (%d%d%d%d%d) end\n%] 25 false$")
    check.truthy(worker, "a whole line: " .. call)
    index = tonumber(index)
    check.eq(index, (last[worker] or 0) + 1, "next line of worker " .. worker)
    last[worker] = index
    count = count + 1
  end
end
check.eq(count, 8 * LINES, "lines saved")
for w = 1, 8 do check.eq(last[string.format("%02d", w)], LINES, "last line of worker " .. w) end
check.done()
