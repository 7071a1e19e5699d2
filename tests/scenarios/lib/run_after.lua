-- Runs one after-check script on the record file, then writes the marker that the scenario
-- runner requires: a checker that never ran the script (or stopped early) must not pass.
local script, record = arg[1], arg[2]
arg = {[0] = script, record}
dofile(script)
io.stderr:write("AFTER OK\n")
