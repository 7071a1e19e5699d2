# Runs one scenario: the script in its host, then the after-check on the record file.
# EMULATOR, when set, runs both target programs (Wine for a Windows build). The paths stay
# POSIX ones: Wine takes a path from the root as one on the drive of the working folder, which
# is the drive it maps to the root.
file(REMOVE ${RECORD})
set(ENV{HVFAKE_RECORD} ${RECORD})
# Only the verdict-service driver points a scenario at a service: none of the user's settings.
unset(ENV{VORCLOUD_URL})
unset(ENV{VORCLOUD_APIKEY})
unset(ENV{VORCLOUD_CAFILE})
set(ENV{LUA_PATH} "${HELPERS}/?.lua;${EXAMPLES_LIB}/?.lua;;")
# A wrapper (the verdict-service driver) runs the host beside a service; '|' separates its
# arguments, and empty ones are dropped.
set(command ${HOST} ${SCRIPT})
if(DEFINED WRAPPER)
  string(REPLACE "|" ";" wrapper "${WRAPPER}")
  list(REMOVE_ITEM wrapper "")
  set(command ${wrapper} ${HOST} ${SCRIPT})
endif()
get_filename_component(workdir ${HOST} DIRECTORY)
set(ENV{VOR_SCENARIO_FOLDER} ${workdir})
# What an earlier run left in the host folder must not make this one pass.
file(REMOVE_RECURSE ${workdir}/local_log ${workdir}/log)
execute_process(COMMAND ${EMULATOR} ${command}
                WORKING_DIRECTORY ${workdir}
                RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
string(REPLACE "\r\n" "\n" out "${out}")
message("--- stdout\n${out}--- stderr\n${err}---")
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "scenario script failed (exit ${rc})")
endif()
# A sanitizer or a check that reports without stopping still fails the scenario.
if(err MATCHES "runtime error|AddressSanitizer|LeakSanitizer|ThreadSanitizer")
  message(FATAL_ERROR "sanitizer report in the scenario's output")
endif()
if(DEFINED EXPECT_STDOUT)
  file(READ ${EXPECT_STDOUT} expected)
  if(NOT out STREQUAL expected)
    message(FATAL_ERROR "standard output differs from ${EXPECT_STDOUT}")
  endif()
endif()
if(NOT err MATCHES "SCENARIO OK")
  message(FATAL_ERROR "the script did not reach its end (no SCENARIO OK)")
endif()
if(DEFINED AFTER)
  execute_process(COMMAND ${EMULATOR} ${CHECKER} ${HELPERS}/run_after.lua ${AFTER} ${RECORD}
                  RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
  message("--- after-check\n${out}${err}---")
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "after-check failed (exit ${rc})")
  endif()
  if(NOT err MATCHES "AFTER OK")
    message(FATAL_ERROR "the after-check did not reach its end (no AFTER OK)")
  endif()
endif()
