-- Without ReleaseObject there is no "release_all" at unload, and the library is freed once.
local check = require "check"
check.list(check.record(arg[1]), {"loaded", "unloaded", "ctl-unload base=gone"}, "record")
