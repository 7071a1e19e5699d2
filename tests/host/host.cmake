# The host's command line, compared with the standalone Lua interpreter of the build machine
# (so not in a cross build, whose host runs under an emulator).
if(NOT CMAKE_CROSSCOMPILING)
  find_program(VOR_LUA53 NAMES lua5.3)
  if(NOT VOR_LUA53)
    message(FATAL_ERROR "lua5.3 is needed by the host's tests (scripts/deps.sh installs it)")
  endif()
  add_test(NAME host.command_line
           COMMAND ${VOR_LUA53} ${CMAKE_CURRENT_LIST_DIR}/command_line.lua $<TARGET_FILE:vorlua> ${VOR_LUA53} ${PROJECT_VERSION})
  set_tests_properties(host.command_line PROPERTIES TIMEOUT 120)
endif()
