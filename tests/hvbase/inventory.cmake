# Tests of the host inventory of the real base library: processes, connections, users,
# services and web services.
target_sources(hvbase_tests PRIVATE
  ${CMAKE_CURRENT_SOURCE_DIR}/hvbase/ProcessObjectTest.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/hvbase/NetInfoObjectTest.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/hvbase/UserObjectTest.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/hvbase/ServiceObjectTest.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/hvbase/WebServiceObjectTest.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/hvbase/InventoryCallbacksTest.cpp
)
