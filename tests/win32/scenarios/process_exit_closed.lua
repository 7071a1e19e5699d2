-- The same script, closing the Lua state before the process ends: an ordinary unload.
CLOSE_FIRST = true
dofile((arg[0]:gsub("process_exit_closed%.lua$", "process_exit.lua")))
