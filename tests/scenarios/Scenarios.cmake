# A scenario is one Lua script run by its own copy of the host in a folder of its own, holding
# the module, the control module and the base library it needs (or none). Process-wide state
# (once-flags, the loader, the context) starts fresh in every scenario.
#
#   vor_scenario(<name> SCRIPT <file.lua> [BASE <fake target|real|none>] [ELSEWHERE <fake target>]
#                [ENGINE <fake target|real|none>] [CLOUD <cloud fake target|real|none>]
#                [SERVICE <with-verdict-service arguments>] [AFTER <file.lua>] [EXPECT_STDOUT <file>]
#                [TOOLS <program target>...] [HOST <program target>] [TIMEOUT <seconds>] [POSIX_ONLY]
#                [LABELS <label>...] [COST <seconds>])
#
# BASE goes into the host folder as HvBase; ELSEWHERE into the sub-folder elsewhere/, for a
# script that loads it itself. ENGINE goes into the sub-folder dll/ as libpyrcore (the real one
# with its signatures/); without it there is no dll/ folder at all. CLOUD goes into the host
# folder as VorCloudScan (none, the default, puts none there). SERVICE runs the host beside a
# verdict service on loopback, with the driver's arguments separated by '|'. AFTER runs once the
# scenario's process has ended, with the record file of the double as its argument.
# EXPECT_STDOUT compares the whole standard output. TOOLS go into the host folder beside the
# host, for a script that runs them. HOST runs the script in another host program than vorlua
# (placed in the host folder as well); TIMEOUT replaces the 120 s limit. POSIX_ONLY marks a script that depends on the
# POSIX host; BASE real, ENGINE real, CLOUD real and SERVICE need the libraries built here, which
# exist on POSIX only. None of these is registered in a Windows build. Every scenario carries the
# label scenario, and LABELS besides. COST, for a scenario that waits long by design, has ctest
# start it before the shorter tests also where it has no times of an earlier run (a fresh clone),
# so that it does not start late and end the suite alone.
set(VOR_SCENARIO_DIR ${CMAKE_BINARY_DIR}/scenarios)
set(VOR_SCENARIO_SRC ${CMAKE_CURRENT_LIST_DIR})

function(vor_scenario name)
  cmake_parse_arguments(S "POSIX_ONLY" "SCRIPT;BASE;ELSEWHERE;ENGINE;CLOUD;SERVICE;AFTER;EXPECT_STDOUT;HOST;TIMEOUT;COST" "TOOLS;LABELS" ${ARGN})
  if(NOT S_HOST)
    set(S_HOST vorlua)
  endif()
  if(NOT S_TIMEOUT)
    set(S_TIMEOUT 120)
  endif()
  # The real libraries and the verdict service are built on POSIX only.
  if(WIN32 AND (S_POSIX_ONLY OR S_BASE STREQUAL "real" OR S_ENGINE STREQUAL "real" OR S_CLOUD STREQUAL "real" OR S_SERVICE))
    return()
  endif()
  if((S_CLOUD STREQUAL "real" OR S_SERVICE) AND NOT TARGET with-verdict-service)
    return()
  endif()
  set(dir ${VOR_SCENARIO_DIR}/${name})
  set(copy ${CMAKE_COMMAND} -E copy_if_different)
  set(cmds
    COMMAND ${CMAKE_COMMAND} -E make_directory ${dir}
    COMMAND ${copy} $<TARGET_FILE:vorlua> $<TARGET_FILE:${S_HOST}> $<TARGET_FILE:VorBaseApi> $<TARGET_FILE:hvfakectl> ${dir}/)
  set(deps vorlua ${S_HOST} VorBaseApi hvfakectl)
  if(VOR_LUA_RUNTIME)
    list(APPEND cmds COMMAND ${copy} ${VOR_LUA_RUNTIME} ${dir}/)
  endif()
  # The base and the cloud library go into the host folder: "real" names the library built here.
  set(base_target ${S_BASE})
  if(S_BASE STREQUAL "real")
    set(base_target HvBase)
  endif()
  set(cloud_target ${S_CLOUD})
  if(S_CLOUD STREQUAL "real")
    set(cloud_target VorCloudScan)
  endif()
  foreach(library IN ITEMS ${base_target} ${cloud_target})
    if(NOT library STREQUAL "none")
      list(APPEND cmds COMMAND ${copy} $<TARGET_FILE:${library}> ${dir}/)
      list(APPEND deps ${library})
    endif()
  endforeach()
  foreach(tool IN LISTS S_TOOLS)
    list(APPEND cmds COMMAND ${copy} $<TARGET_FILE:${tool}> ${dir}/)
    list(APPEND deps ${tool})
  endforeach()
  if(S_ELSEWHERE)
    list(APPEND cmds COMMAND ${CMAKE_COMMAND} -E make_directory ${dir}/elsewhere
                     COMMAND ${copy} $<TARGET_FILE:${S_ELSEWHERE}> ${dir}/elsewhere/)
    list(APPEND deps ${S_ELSEWHERE})
  endif()
  # An earlier build of this scenario with another engine must not leave its library behind.
  list(APPEND cmds COMMAND ${CMAKE_COMMAND} -E rm -rf ${dir}/dll)
  if(S_ENGINE STREQUAL "real")
    list(APPEND cmds COMMAND ${CMAKE_COMMAND} -E make_directory ${dir}/dll
                     COMMAND ${copy} $<TARGET_FILE:pyrcore> ${dir}/dll/
                     COMMAND ${CMAKE_COMMAND} -E copy_directory ${VOR_SIGNATURES_DIR} ${dir}/dll/signatures)
    list(APPEND deps pyrcore pyrcore_signatures)
  elseif(S_ENGINE AND NOT S_ENGINE STREQUAL "none")
    list(APPEND cmds COMMAND ${CMAKE_COMMAND} -E make_directory ${dir}/dll
                     COMMAND ${copy} $<TARGET_FILE:${S_ENGINE}> ${dir}/dll/)
    list(APPEND deps ${S_ENGINE})
  endif()
  add_custom_target(scenario_${name} ALL ${cmds} DEPENDS ${deps} VERBATIM)

  set(args -DHOST=${dir}/$<TARGET_FILE_NAME:${S_HOST}> -DSCRIPT=${VOR_SCENARIO_SRC}/${S_SCRIPT}
           -DRECORD=${dir}/record.txt -DCHECKER=$<TARGET_FILE:vorlua>
           -DHELPERS=${VOR_SCENARIO_SRC}/lib -DEXAMPLES_LIB=${PROJECT_SOURCE_DIR}/examples/lib)
  if(CMAKE_CROSSCOMPILING_EMULATOR)
    # The host and the checker are target programs: both run under the emulator (Wine).
    list(APPEND args "-DEMULATOR=${CMAKE_CROSSCOMPILING_EMULATOR}")
  endif()
  if(S_SERVICE)
    list(APPEND args "-DWRAPPER=$<TARGET_FILE:with-verdict-service>|${S_SERVICE}|--")
    add_dependencies(scenario_${name} with-verdict-service)
  endif()
  if(S_AFTER)
    list(APPEND args -DAFTER=${VOR_SCENARIO_SRC}/${S_AFTER})
  endif()
  if(S_EXPECT_STDOUT)
    list(APPEND args -DEXPECT_STDOUT=${VOR_SCENARIO_SRC}/${S_EXPECT_STDOUT})
  endif()
  add_test(NAME scenario.${name} COMMAND ${CMAKE_COMMAND} ${args} -P ${VOR_SCENARIO_SRC}/RunScenario.cmake)
  set(labels scenario ${S_LABELS})
  set_tests_properties(scenario.${name} PROPERTIES TIMEOUT ${S_TIMEOUT} LABELS "${labels}")
  if(S_COST)
    set_tests_properties(scenario.${name} PROPERTIES COST ${S_COST})
  endif()
endfunction()

include(${CMAKE_CURRENT_LIST_DIR}/List.cmake)
