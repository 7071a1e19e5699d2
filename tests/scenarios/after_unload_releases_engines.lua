-- At each unload the engines still registered go back, local and cloud, before the base
-- library is given back and freed; the engine released by the script is not released twice.
local check = require "check"
local record = check.record(arg[1])
local cycles, tail = 0, nil
for _, line in ipairs(record) do
  if line == "loaded" then
    cycles = cycles + 1
    tail = {}
  elseif tail and (line:find("^note pyr engine%d+#1 Release$") or line:find("^VorCloudScan .*ReleaseObj")
                   or line == "ReleaseObject release_all null" or line == "unloaded") then
    tail[#tail + 1] = (line:gsub("^note pyr engine%d+#", "engine#"):gsub("^VorCloudScan .*ReleaseObj.*", "cloud ReleaseObj"))
    if line == "unloaded" then
      check.list(tail, {"engine#1 Release", "engine#1 Release", "engine#1 Release", "cloud ReleaseObj",
                        "ReleaseObject release_all null", "unloaded"}, "cycle " .. cycles)
      tail = nil
    end
  end
end
check.eq(cycles, 2, "two load cycles")
