-- At unload the module gives everything back and frees the library it loaded, once: the double
-- is gone before the control module is unloaded.
local check = require "check"
local record = check.record(arg[1])
local from
for i, line in ipairs(record) do
  if line == "loaded" then from = i end
end
check.truthy(from, "the double was loaded")
local tail = {}
for i = from, #record do
  if not record[i]:find("^note ") then tail[#tail + 1] = record[i] end
end
check.list(tail, {"loaded", "ReleaseObject release_all null", "unloaded", "ctl-unload base=gone"},
  "record from the load on")
