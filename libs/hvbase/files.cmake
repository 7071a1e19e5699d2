# The file and folder work: placing files whole, copying and removing trees, enumerating
# folders, and MD5 through OpenSSL's libcrypto.
target_sources(HvBase PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/FileEnumerator.cpp
  ${CMAKE_CURRENT_LIST_DIR}/FilePlacement.cpp
  ${CMAKE_CURRENT_LIST_DIR}/FolderEntries.cpp
  ${CMAKE_CURRENT_LIST_DIR}/Md5Digest.cpp
  ${CMAKE_CURRENT_LIST_DIR}/TreeCopy.cpp
  ${CMAKE_CURRENT_LIST_DIR}/TreeRemoval.cpp
)
find_package(OpenSSL REQUIRED)
target_link_libraries(HvBase PRIVATE OpenSSL::Crypto)
