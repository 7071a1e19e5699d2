# The file and folder work: placing files whole, copying and removing trees, enumerating
# folders, and MD5 through OpenSSL's libcrypto.
target_sources(HvBase PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/files/FileEnumerator.cpp
  ${CMAKE_CURRENT_LIST_DIR}/files/FilePlacement.cpp
  ${CMAKE_CURRENT_LIST_DIR}/files/FolderEntries.cpp
  ${CMAKE_CURRENT_LIST_DIR}/hashing/Md5Digest.cpp
  ${CMAKE_CURRENT_LIST_DIR}/files/TreeCopy.cpp
  ${CMAKE_CURRENT_LIST_DIR}/files/TreeRemoval.cpp
)
find_package(OpenSSL REQUIRED)
target_link_libraries(HvBase PRIVATE OpenSSL::Crypto)
