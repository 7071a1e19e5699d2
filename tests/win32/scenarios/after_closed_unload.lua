-- The state closed before the process ended: the module's ordinary unload gave everything back
-- ("release_all") and freed the base library it had loaded, once, before the control module went.
local check = require "check"
local record = check.record(arg[1])
local from
for i, line in ipairs(record) do
  if line == "note exiting" then from = i end
end
check.truthy(from, "the script reached its end")
check.list(table.move(record, from + 1, #record, 1, {}),
  {"ReleaseObject release_all null", "unloaded", "ctl-unload base=gone"}, "record from the end of the script on")
