-- At unload the module gives everything back and frees the library it loaded, once: the double
-- is gone before the control module is unloaded.
local check = require "check"
local tail = check.recordFrom(arg[1], "loaded", "the double was loaded", {"^note "})
check.list(tail, {"loaded", "ReleaseObject release_all null", "unloaded", "ctl-unload base=gone"},
  "record from the load on")
