# Tests of the file and folder work of the real base library.
target_sources(hvbase_tests PRIVATE
  ${CMAKE_CURRENT_SOURCE_DIR}/hvbase/FileObjectTest.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/hvbase/DirectoryTreeTest.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/hvbase/FileEnumerationTest.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/hvbase/TreeFaultTest.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/hvbase/AppendFaultTest.cpp
)
