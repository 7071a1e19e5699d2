-- The state closed before the process ended: the module's ordinary unload gave back the engines
-- the script left alive (the local engine, then the cloud engine, each to its own library),
-- then everything else ("release_all"), and freed the base library it had loaded, once, before
-- the control module went.
local check = require "check"
local record = check.record(arg[1])
local from
for i, line in ipairs(record) do
  if line == "note exiting" then from = i end
end
check.truthy(from, "the script reached its end")
local tail = {}
for i = from + 1, #record do
  local line = record[i]
  -- the locks and log records around the releases are the ordinary ones of any call
  if not line:find("^id%.rw%.lock") and not line:find("^id%.hv%.log") then tail[#tail + 1] = line end
end
check.list(tail, {"note pyr engine1#1 Release", "VorCloudScan service#1.ReleaseObj",
  "ReleaseObject release_all null", "unloaded", "ctl-unload base=gone"}, "record from the end of the script on")
