# Scenarios that only a Windows build has: what the Windows loader and process end do.
set(VOR_WIN32_SCENARIOS ../win32/scenarios)

# The process ends without closing its Lua state, and, for comparison, closing it first.
vor_scenario(process_exit_terminating SCRIPT ${VOR_WIN32_SCENARIOS}/process_exit.lua BASE hvfake_full
             ENGINE pyrfake CLOUD cloudfake_full AFTER ${VOR_WIN32_SCENARIOS}/after_process_ended.lua)
vor_scenario(process_exit_closed SCRIPT ${VOR_WIN32_SCENARIOS}/process_exit_closed.lua BASE hvfake_full
             ENGINE pyrfake CLOUD cloudfake_full AFTER ${VOR_WIN32_SCENARIOS}/after_closed_unload.lua)

include(${CMAKE_CURRENT_LIST_DIR}/Foreign.cmake)
