-- The state closed before the process ended: the module's ordinary unload gave back the engines
-- the script left alive (the local engine, then the cloud engine, each to its own library),
-- then everything else ("release_all"), and freed the base library it had loaded, once, before
-- the control module went.
local check = require "check"
-- The locks and log records around the releases are the ordinary ones of any call.
local tail = check.recordFrom(arg[1], "note exiting", "the script reached its end", {"^id%.rw%.lock", "^id%.hv%.log"})
check.list(tail, {"note exiting", "note pyr engine1#1 Release", "VorCloudScan service#1.ReleaseObj",
  "ReleaseObject release_all null", "unloaded", "ctl-unload base=gone"}, "record from the end of the script on")
