# Module entry, loader and unload.
vor_scenario(module_table SCRIPT module_table.lua BASE none EXPECT_STDOUT expected/initialized_create_failed.out
             AFTER after_nothing_loaded.lua)
vor_scenario(load_once SCRIPT load_once.lua BASE hvfake_full AFTER after_unload_frees.lua)
vor_scenario(toinit_first SCRIPT toinit_first.lua BASE hvfake_full AFTER after_unload_frees.lua)
vor_scenario(no_release_export SCRIPT no_release_export.lua BASE hvfake_norelease
             AFTER after_no_release_export.lua)
vor_scenario(entry_never_run SCRIPT entry_never_run.lua BASE hvfake_full
             AFTER after_nothing_loaded.lua)
vor_scenario(real_base_library SCRIPT real_base_library.lua BASE real EXPECT_STDOUT expected/empty.out)

# The frame of the Lua functions, the context and the log object.
vor_scenario(frame_with_fake SCRIPT frame_with_fake.lua BASE hvfake_full EXPECT_STDOUT expected/initialized.out)
vor_scenario(context_never_built SCRIPT context_never_built.lua BASE hvfake_full EXPECT_STDOUT expected/empty.out)
vor_scenario(no_base_late_library SCRIPT no_base_late_library.lua BASE none ELSEWHERE hvfake_full
             EXPECT_STDOUT expected/initialized.out)
vor_scenario(log_object_missing SCRIPT log_object_missing.lua BASE hvfake_full EXPECT_STDOUT expected/initialized.out)

# File functions.
vor_scenario(file_functions_contract SCRIPT file_functions_contract.lua BASE hvfake_full)
vor_scenario(file_functions_no_base SCRIPT file_functions_no_base.lua BASE none EXPECT_STDOUT expected/initialized.out)

# Host inventory.
vor_scenario(file_enum_contract SCRIPT file_enum_contract.lua BASE hvfake_full)
vor_scenario(inventory_contract SCRIPT inventory_contract.lua BASE hvfake_full
             EXPECT_STDOUT expected/inventory_contract.out)

# End to end over the real base library.
vor_scenario(real_core_end_to_end SCRIPT real_core_end_to_end.lua BASE real EXPECT_STDOUT expected/initialized.out)
vor_scenario(real_inventory SCRIPT real_inventory.lua BASE real POSIX_ONLY)
vor_scenario(real_files SCRIPT real_files.lua BASE real POSIX_ONLY)
vor_scenario(real_enum_golden SCRIPT real_enum_golden.lua BASE real POSIX_ONLY)
vor_scenario(real_fault_causes SCRIPT real_fault_causes.lua BASE real POSIX_ONLY)
vor_scenario(real_special_files SCRIPT real_special_files.lua BASE real POSIX_ONLY EXPECT_STDOUT expected/initialized.out)
# The connection rows against ss, for the sockets of a helper process on loopback.
if(NOT WIN32)
  add_executable(netpeer ${CMAKE_CURRENT_LIST_DIR}/tools/netpeer.cpp)
  vor_scenario(real_net_rows SCRIPT real_net_rows.lua BASE real POSIX_ONLY TOOLS netpeer)
endif()

# Host folder.
vor_scenario(host_folder SCRIPT host_folder.lua BASE hvfake_full EXPECT_STDOUT expected/empty.out
             AFTER after_unload_frees.lua)
if(NOT WIN32)
  # A host folder beyond the Windows path limit, made afresh by the test itself.
  add_test(NAME scenario.deep_host_folder
           COMMAND ${CMAKE_COMMAND} -DBASE=${VOR_SCENARIO_DIR}/deep_host_folder -DVORLUA=$<TARGET_FILE:vorlua>
                   -DMODULE=$<TARGET_FILE:VorBaseApi> -DHVBASE=$<TARGET_FILE:HvBase>
                   -DDECOY_HVBASE=$<TARGET_FILE:hvfake_full> -DSCRIPT=${VOR_SCENARIO_SRC}/deep_host_folder.lua
                   -DRECORD=${VOR_SCENARIO_DIR}/deep_host_folder.record -DCHECKER=$<TARGET_FILE:vorlua>
                   -DHELPERS=${VOR_SCENARIO_SRC}/lib -DEXAMPLES_LIB=${PROJECT_SOURCE_DIR}/examples/lib
                   -P ${VOR_SCENARIO_SRC}/DeepHostFolder.cmake)
  set_tests_properties(scenario.deep_host_folder PROPERTIES TIMEOUT 120 LABELS scenario)
endif()

# Local scan engine functions against the doubles.
vor_scenario(pyr_functions_contract SCRIPT pyr_functions_contract.lua BASE hvfake_full ENGINE pyrfake)
vor_scenario(pyr_engine_missing SCRIPT pyr_engine_missing.lua BASE hvfake_full
             EXPECT_STDOUT expected/create_failed_twice.out)
vor_scenario(pyr_parallel_scan SCRIPT pyr_parallel_scan.lua BASE hvfake_full ENGINE pyrfake
             EXPECT_STDOUT expected/pyr_parallel_scan.out)
vor_scenario(engines_released_at_unload SCRIPT engines_released_at_unload.lua BASE hvfake_full ENGINE pyrfake
             CLOUD cloudfake_full AFTER after_unload_releases_engines.lua)
vor_scenario(engines_shared_once SCRIPT engines_shared_once.lua BASE hvfake_full ENGINE pyrfake CLOUD cloudfake_full
             EXPECT_STDOUT expected/initialized.out)

# The real engine: through the module with the base double's paths, and over the real base library.
vor_scenario(pyr_real_scan SCRIPT pyr_real_scan.lua BASE hvfake_full ENGINE real)
vor_scenario(pyr_real_threads SCRIPT pyr_real_threads.lua BASE hvfake_full ENGINE real)
vor_scenario(pyr_real_base_scan SCRIPT pyr_real_base_scan.lua BASE real ENGINE real)
vor_scenario(pyr_real_cycles SCRIPT pyr_real_cycles.lua BASE real ENGINE real)
vor_scenario(pyr_real_parallel_scan SCRIPT pyr_real_parallel_scan.lua BASE hvfake_full ENGINE real
             EXPECT_STDOUT expected/pyr_real_parallel_scan.out)
vor_scenario(pyr_real_exit_with_engines SCRIPT pyr_real_exit_with_engines.lua BASE real ENGINE real)
# The cause records of the engine library's failures, and of a settings file that is none.
vor_scenario(pyr_real_causes SCRIPT pyr_real_causes.lua BASE real ENGINE real CLOUD real)

# Many Lua states at once.
vor_scenario(real_saves_concurrent SCRIPT real_saves_concurrent.lua BASE real)
vor_scenario(real_threads_stress SCRIPT real_threads_stress.lua BASE real ENGINE real CLOUD real
             SERVICE "--apikey|stress-key-1|--client-key|stress-key-1")

# Cloud scan, against the doubles of both libraries.
vor_scenario(cloud_functions_contract SCRIPT cloud_functions_contract.lua BASE hvfake_full CLOUD cloudfake_full
             EXPECT_STDOUT expected/cloud_functions_contract.out)
vor_scenario(cloud_failure_limit SCRIPT cloud_failure_limit.lua BASE hvfake_full CLOUD cloudfake_full
             EXPECT_STDOUT expected/initialized.out)
vor_scenario(cloud_library_missing SCRIPT cloud_library_missing.lua BASE hvfake_full CLOUD none
             EXPECT_STDOUT expected/initialized.out)
vor_scenario(cloud_without_create_export SCRIPT cloud_library_missing.lua BASE hvfake_full CLOUD cloudfake_nocreate
             EXPECT_STDOUT expected/initialized.out)
vor_scenario(cloud_no_release_export SCRIPT cloud_no_release_export.lua BASE hvfake_full CLOUD cloudfake_norelease
             EXPECT_STDOUT expected/initialized.out)

# Cloud scan over the real libraries and a verdict service on loopback.
vor_scenario(cloud_real_end_to_end SCRIPT cloud_real_end_to_end.lua BASE real CLOUD real
             SERVICE "--apikey|e2e-key-1|--client-key|e2e-key-1|--delay-ms|10"
             EXPECT_STDOUT expected/cloud_large_notice.out)
vor_scenario(cloud_real_wrong_key SCRIPT cloud_real_refusals.lua BASE real CLOUD real
             SERVICE "--apikey|the-right-key|--client-key|a-wrong-key-77" EXPECT_STDOUT expected/initialized.out)
vor_scenario(cloud_real_service_stopped SCRIPT cloud_real_refusals.lua BASE real CLOUD real
             SERVICE "--stopped" EXPECT_STDOUT expected/initialized.out)
vor_scenario(cloud_real_not_configured SCRIPT cloud_real_not_configured.lua BASE real CLOUD real
             EXPECT_STDOUT expected/initialized.out)
# Its deadline case waits out the client's 30 s deadline.
vor_scenario(cloud_real_causes SCRIPT cloud_real_causes.lua BASE real CLOUD real
             TOOLS verdict-service with-verdict-service POSIX_ONLY COST 30)

# Exhausted memory at every allocation point of a call of each function, over the doubles. Not
# under ThreadSanitizer, whose allocator the host's own allocation functions would stand in for.
if(NOT VOR_TSAN)
  vor_scenario(fault_injection SCRIPT fault_injection.lua HOST vorfault BASE hvfake_full ENGINE pyrfake
               CLOUD cloudfake_full POSIX_ONLY TIMEOUT 600 LABELS fault)
  vor_scenario(fault_injection_real SCRIPT fault_injection_real.lua HOST vorfault BASE real POSIX_ONLY
               TIMEOUT 600 LABELS fault)
endif()
