# The host inventory: processes, connections, users, services and web services.
target_sources(HvBase PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/inventory/ProcFs.cpp
  ${CMAKE_CURRENT_LIST_DIR}/inventory/SocketTable.cpp
)
