# The host's command line, compared with the standalone Lua interpreter of the build machine
# (so not in a cross build, whose host runs under an emulator).
if(NOT CMAKE_CROSSCOMPILING)
  find_program(VOR_LUA53 NAMES lua5.3)
  if(NOT VOR_LUA53)
    message(FATAL_ERROR "lua5.3 is needed by the host's tests (scripts/deps.sh installs it)")
  endif()
  add_test(NAME host.command_line
           COMMAND ${VOR_LUA53} ${CMAKE_CURRENT_LIST_DIR}/command_line.lua $<TARGET_FILE:vorlua> ${VOR_LUA53} ${PROJECT_VERSION})
  set_tests_properties(host.command_line PROPERTIES TIMEOUT 120 LABELS host)
endif()

# A run-time library that cannot be had, named with its cause on standard error and in the log,
# with the real base library and without it, in the bundled host and in the stock interpreter.
if(NOT CMAKE_CROSSCOMPILING AND TARGET HvBase)
  add_test(NAME host.load_failure_causes
           COMMAND ${CMAKE_CURRENT_LIST_DIR}/load_failure_test.sh $<TARGET_FILE:vorlua> $<TARGET_FILE:VorBaseApi>
                   $<TARGET_FILE:HvBase> $<TARGET_FILE:hvfake_norelease> ${VOR_LUA53}
                   ${CMAKE_BINARY_DIR}/host_tests/load_failure)
  set_tests_properties(host.load_failure_causes PROPERTIES TIMEOUT 120 LABELS host)
endif()
