# Module entry, loader and unload.
vor_scenario(module_table SCRIPT module_table.lua BASE none EXPECT_STDOUT expected/initialized.out
             AFTER after_nothing_loaded.lua)
vor_scenario(load_once SCRIPT load_once.lua BASE hvfake_full AFTER after_unload_frees.lua)
vor_scenario(toinit_first SCRIPT toinit_first.lua BASE hvfake_full AFTER after_unload_frees.lua)
vor_scenario(no_release_export SCRIPT no_release_export.lua BASE hvfake_norelease
             AFTER after_no_release_export.lua)
vor_scenario(entry_never_run SCRIPT entry_never_run.lua BASE hvfake_full
             AFTER after_nothing_loaded.lua)
vor_scenario(real_base_library SCRIPT real_base_library.lua BASE real EXPECT_STDOUT expected/empty.out)
# Host folder.
vor_scenario(host_folder SCRIPT host_folder.lua BASE hvfake_full EXPECT_STDOUT expected/empty.out
             AFTER after_unload_frees.lua)
