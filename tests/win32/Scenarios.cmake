# Scenarios that only a Windows build has: what the Windows loader and process end do.
set(VOR_WIN32_SCENARIOS ../win32/scenarios)

# The process ends without closing its Lua state, and, for comparison, closing it first.
vor_scenario(process_exit_terminating SCRIPT ${VOR_WIN32_SCENARIOS}/process_exit.lua BASE hvfake_full
             ENGINE pyrfake CLOUD cloudfake_full AFTER ${VOR_WIN32_SCENARIOS}/after_process_ended.lua)
vor_scenario(process_exit_closed SCRIPT ${VOR_WIN32_SCENARIOS}/process_exit_closed.lua BASE hvfake_full
             ENGINE pyrfake CLOUD cloudfake_full AFTER ${VOR_WIN32_SCENARIOS}/after_closed_unload.lua)


# A host folder with spaces and characters outside every ANSI code page, set up like the other
# scenario folders, with the folder's name written beside the host for the script to compare.
set(unicode_dir "${VOR_SCENARIO_DIR}/host 日本語 ☃ folder")
set(copy ${CMAKE_COMMAND} -E copy_if_different)
file(MAKE_DIRECTORY "${unicode_dir}")
file(WRITE "${unicode_dir}/folder.txt" "${unicode_dir}")
add_custom_target(scenario_host_folder_unicode ALL
  COMMAND ${CMAKE_COMMAND} -E make_directory "${unicode_dir}/dll"
  COMMAND ${copy} $<TARGET_FILE:vorlua> $<TARGET_FILE:VorBaseApi> $<TARGET_FILE:hvfakectl> ${VOR_LUA_RUNTIME}
          $<TARGET_FILE:hvfake_full> $<TARGET_FILE:cloudfake_full> "${unicode_dir}/"
  COMMAND ${copy} $<TARGET_FILE:pyrfake> "${unicode_dir}/dll/"
  DEPENDS vorlua VorBaseApi hvfakectl hvfake_full cloudfake_full pyrfake VERBATIM)
add_test(NAME scenario.host_folder_unicode
         COMMAND ${CMAKE_COMMAND} "-DHOST=${unicode_dir}/vorlua.exe"
                 -DSCRIPT=${CMAKE_CURRENT_LIST_DIR}/scenarios/host_folder_unicode.lua
                 "-DRECORD=${unicode_dir}/record.txt" -DCHECKER=$<TARGET_FILE:vorlua>
                 -DHELPERS=${VOR_SCENARIO_SRC}/lib -DEXAMPLES_LIB=${PROJECT_SOURCE_DIR}/examples/lib
                 "-DEMULATOR=${CMAKE_CROSSCOMPILING_EMULATOR}" -P ${VOR_SCENARIO_SRC}/RunScenario.cmake)
set_tests_properties(scenario.host_folder_unicode PROPERTIES TIMEOUT 120 LABELS scenario)

include(${CMAKE_CURRENT_LIST_DIR}/Foreign.cmake)
