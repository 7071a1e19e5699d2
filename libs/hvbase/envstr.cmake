# The environment-string expansion of "id.hv.env.str.001".
target_sources(HvBase PRIVATE ${CMAKE_CURRENT_LIST_DIR}/text/EnvStrObject.cpp)
