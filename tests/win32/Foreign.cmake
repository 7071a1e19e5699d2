# The foreign-ABI doubles of the three closed libraries: objects built by hand as tables of
# plain functions in the contract's slot order, never from the module's interface headers.
# The same contract tests that run over the C++ doubles run over these, so that a slot order,
# a destructor slot, a calling convention or a record offset that only our compiler agrees
# with fails here.
set(VOR_FOREIGN_SRC ${CMAKE_CURRENT_LIST_DIR}/foreign)
function(vor_foreign_double target file_base)
  add_library(${target} SHARED ${ARGN} ${VOR_FOREIGN_SRC}/ForeignAbi.cpp)
  target_include_directories(${target} PRIVATE ${VOR_FOREIGN_SRC} ${CMAKE_CURRENT_SOURCE_DIR}/fakes)
  target_link_libraries(${target} PRIVATE vor_platform vor_text)
  vor_runtime_library(${target} ${file_base})
  set_target_properties(${target} PROPERTIES LIBRARY_OUTPUT_DIRECTORY ${VOR_FAKE_DIR}/${target}
                                             RUNTIME_OUTPUT_DIRECTORY ${VOR_FAKE_DIR}/${target})
endfunction()
# The exports and the record of the base double are plain C functions: shared with the C++ one.
vor_foreign_double(foreign_hvbase HvBase fakes/HvBaseFake.cpp fakes/FakeState.cpp ${VOR_FOREIGN_SRC}/ForeignComponents.cpp)
vor_foreign_double(foreign_pyr libpyrcore fakes/PyrFakeState.cpp ${VOR_FOREIGN_SRC}/ForeignEngine.cpp)
vor_foreign_double(foreign_cloud VorCloudScan fakes/CloudFakeSupport.cpp ${VOR_FOREIGN_SRC}/ForeignCloud.cpp)

# The contract scenarios over the foreign doubles.
vor_scenario(foreign_frame SCRIPT frame_with_fake.lua BASE foreign_hvbase EXPECT_STDOUT expected/initialized.out)
vor_scenario(foreign_log_object_missing SCRIPT log_object_missing.lua BASE foreign_hvbase
             EXPECT_STDOUT expected/initialized.out)
vor_scenario(foreign_file_functions SCRIPT file_functions_contract.lua BASE foreign_hvbase)
vor_scenario(foreign_file_enum SCRIPT file_enum_contract.lua BASE foreign_hvbase)
vor_scenario(foreign_inventory SCRIPT inventory_contract.lua BASE foreign_hvbase
             EXPECT_STDOUT expected/inventory_contract.out)
vor_scenario(foreign_pyr_functions SCRIPT pyr_functions_contract.lua BASE foreign_hvbase ENGINE foreign_pyr)
vor_scenario(foreign_cloud_functions SCRIPT cloud_functions_contract.lua BASE foreign_hvbase CLOUD foreign_cloud
             EXPECT_STDOUT expected/cloud_functions_contract.out)
vor_scenario(foreign_cloud_failure_limit SCRIPT cloud_failure_limit.lua BASE foreign_hvbase CLOUD foreign_cloud
             EXPECT_STDOUT expected/initialized.out)

# The bridge tests again, over the foreign doubles: the module's wrappers, lock, log, text
# conversions, engine binding and cloud engine, each against a library of another compiler.
get_target_property(bridge_sources vor_bridge_tests SOURCES)
add_executable(vor_bridge_tests_foreign ${bridge_sources})
target_include_directories(vor_bridge_tests_foreign PRIVATE fakes support bridge)
target_link_libraries(vor_bridge_tests_foreign PRIVATE vor_scan vor_text vor_lua GTest::gtest_main Threads::Threads)
set(foreign_base "Z:${VOR_FAKE_DIR}/foreign_hvbase/HvBase.dll")
set(foreign_engine_dir "Z:${VOR_FAKE_DIR}/foreign_pyr")
string(REPLACE "/" "\\\\" foreign_base "${foreign_base}")
string(REPLACE "/" "\\\\" foreign_engine_dir "${foreign_engine_dir}")
target_compile_definitions(vor_bridge_tests_foreign PRIVATE HVFAKE_FULL="${foreign_base}" PYRFAKE_DIR="${foreign_engine_dir}"
                                                         VOR_SCENARIO_EXPECTED="${VOR_SCENARIO_SRC}/expected")
set_target_properties(vor_bridge_tests_foreign PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/bridge_foreign)
add_dependencies(vor_bridge_tests_foreign foreign_hvbase foreign_pyr foreign_cloud)
add_custom_command(TARGET vor_bridge_tests_foreign POST_BUILD
  COMMAND ${CMAKE_COMMAND} -E copy_if_different $<TARGET_FILE:foreign_cloud> ${CMAKE_BINARY_DIR}/bridge_foreign/)
vor_gtest(vor_bridge_tests_foreign LABEL foreign PREFIX foreign. PROPERTIES
  FAIL_REGULAR_EXPRESSION "\\[  FAILED  \\]|ERROR .* called: outside the contract"
  RUN_SERIAL TRUE)

# Many Lua states on many threads over the doubles: scans, option changes and engine turnover;
# saved lines beside size queries.
foreach(kind IN ITEMS fakes foreign)
  if(kind STREQUAL "fakes")
    set(base hvfake_full)
    set(engine pyrfake)
  else()
    set(base foreign_hvbase)
    set(engine foreign_pyr)
  endif()
  vor_scenario(threads_scans_${kind} SCRIPT ${VOR_WIN32_SCENARIOS}/threads_scans.lua BASE ${base} ENGINE ${engine})
  vor_scenario(threads_saves_${kind} SCRIPT ${VOR_WIN32_SCENARIOS}/threads_saves.lua BASE ${base})
endforeach()

