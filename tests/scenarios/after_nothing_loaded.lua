-- Nothing of the module ran at unload: no base library call was ever recorded, and none is
-- loaded when the control module goes.
local check = require "check"
check.list(check.record(arg[1]), {"ctl-unload base=gone"}, "record")
