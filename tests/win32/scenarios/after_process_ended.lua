-- A terminating process takes its libraries down itself: after the script's last note the
-- doubles shut down on their own, and the module calls into none of them ("release_all", an
-- engine's or a cloud service's release) and frees none.
local check = require "check"
local tail = check.recordFrom(arg[1], "note exiting", "the script reached its end")
check.list(check.filter(tail, "unloaded"), {"unloaded"}, "the base double shut down on its own")
for _, line in ipairs(tail) do
  check.truthy(not line:find("ReleaseObject", 1, true), "no base-library release at process end: " .. line)
  check.truthy(not line:find("Release", 1, true), "no release into another library at process end: " .. line)
end
